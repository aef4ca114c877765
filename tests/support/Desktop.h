#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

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

// The id of the first window with exactly this title, waiting up to 20 s for it to appear.
// xdotool's search gives up at once when a window vanishes while it walks the tree (a closing
// overlay, say), so it is asked again until the time is up.
inline QString waitForWindow(const QString& title) {
    QElapsedTimer clock;
    clock.start();
    do {
        const QString ids = QString::fromUtf8(
            run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"},
                int(std::max<qint64>(1000, 20000 - clock.elapsed()))));
        if (const QString id = ids.split('\n', Qt::SkipEmptyParts).value(0); !id.isEmpty()) {
            return id;
        }
        QThread::msleep(50);
    } while (clock.elapsed() < 20000);
    return {};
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

// Where the pointer is now.
inline QPoint pointer() {
    const QString at = QString::fromUtf8(run("xdotool", {"getmouselocation"}));
    QPoint p;
    for (const QString& field : at.split(' ')) {
        if (field.startsWith("x:")) {
            p.setX(field.mid(2).toInt());
        } else if (field.startsWith("y:")) {
            p.setY(field.mid(2).toInt());
        }
    }
    return p;
}

// xdotool's --sync waits for the pointer to move, and only gives up after 15 seconds when it is
// already where it was sent: no move at all then.
inline QStringList moveTo(QPoint to, QPoint from) {
    if (to == from) {
        return {};
    }
    return {"mousemove", "--sync", QString::number(to.x()), QString::number(to.y())};
}

inline void drag(QPoint from, QPoint to) {
    QStringList args = moveTo(from, pointer());
    args << "mousedown"
         << "1";
    QPoint at = from;
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = from + (to - from) * i / 8;
        args << moveTo(p, at);
        at = p;
    }
    args << "mouseup"
         << "1";
    xdotool(args);
}

inline void click(QPoint at) {
    xdotool(moveTo(at, pointer()) << "click"
                                  << "1");
}

inline QImage screenshot(const QString& windowId, const QString& path) {
    run("import", {"-window", windowId, path});
    return QImage(path);
}

// What the X server holds on its whole screen right now, as opaque 32-bit pixels.
inline QImage rootPixels() {
    QTemporaryDir dir;
    return screenshot("root", dir.filePath("root.png")).convertToFormat(QImage::Format_RGB32);
}

inline void key(const QString& name) {
    xdotool({"key", name});
}

} // namespace Desktop
