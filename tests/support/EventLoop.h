#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Spins the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
inline bool runEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
