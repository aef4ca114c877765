#pragma once

#include "support/Desktop.h"

#include <QProcess>
#include <QRect>

// A window of another program (xev) on the test desktop that tells which mouse buttons reached
// it: what a click meant for the selection must never hit.
class OtherWindow {
public:
    explicit OtherWindow(const QRect& where) {
        process_.start("xev", {"-geometry",
                               QStringLiteral("%1x%2+%3+%4")
                                   .arg(where.width())
                                   .arg(where.height())
                                   .arg(where.x())
                                   .arg(where.y()),
                               "-name", "Other program", "-event", "button"});
        if (process_.waitForStarted()) {
            id_ = Desktop::waitForWindow("Other program");
        }
        if (!id_.isEmpty()) {
            centre_ = Desktop::windowOrigin(id_) + QPoint(where.width() / 2, where.height() / 2);
        }
    }
    ~OtherWindow() {
        process_.kill(); // our own child, by its PID
        process_.waitForFinished();
    }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    bool shown() const { return !id_.isEmpty(); }
    QPoint centre() const { return centre_; }

    // Button presses reported so far, waiting up to `timeoutMs` for at least `atLeast`. X events
    // reach a window in order, so once a later press shows, every earlier one has shown too.
    int presses(int atLeast = 0, int timeoutMs = 10000) {
        while (output_.count("ButtonPress") < atLeast && process_.waitForReadyRead(timeoutMs)) {
            output_ += process_.readAllStandardOutput();
        }
        output_ += process_.readAllStandardOutput();
        return int(output_.count("ButtonPress"));
    }

private:
    QProcess process_;
    QString id_;
    QPoint centre_;
    QByteArray output_;
};
