#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QStringList>

// Drives the test desktop the way a person would: real pointer and key input through XTest
// (xdotool) and screenshots of windows as the X server shows them (ImageMagick's import).
namespace Desktop {

inline QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 20000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

inline QByteArray xdotool(const QStringList& arguments) {
    return run("xdotool", arguments);
}

// The id of the first window with exactly this title, waiting for it to appear.
inline QString waitForWindow(const QString& title) {
    const QString ids = QString::fromUtf8(
        run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, 20000));
    return ids.split('\n', Qt::SkipEmptyParts).value(0);
}

// Top-left corner of a window's client area on the screen (inside the window manager's frame).
inline QPoint windowOrigin(const QString& id) {
    const QString info = QString::fromUtf8(run("xwininfo", {"-id", id}));
    int x = 0, y = 0;
    for (QString line : info.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("Absolute upper-left X:")) {
            x = line.section(':', 1).trimmed().toInt();
        } else if (line.startsWith("Absolute upper-left Y:")) {
            y = line.section(':', 1).trimmed().toInt();
        }
    }
    return QPoint(x, y);
}

inline void drag(QPoint from, QPoint to) {
    QStringList args{"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()),
                     "mousedown", "1"};
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = from + (to - from) * i / 8;
        args << "mousemove"
             << "--sync" << QString::number(p.x()) << QString::number(p.y());
    }
    args << "mouseup"
         << "1";
    xdotool(args);
}

inline void click(QPoint at) {
    xdotool(
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

inline QImage screenshot(const QString& windowId, const QString& path) {
    run("import", {"-window", windowId, path});
    return QImage(path);
}

} // namespace Desktop
