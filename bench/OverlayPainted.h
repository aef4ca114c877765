#pragma once

#include "capture/AreaSelectionController.h"

#include <QApplication>
#include <QWindow>
#include <algorithm>

// Runs the event loop until every screen's selection overlay is exposed and has painted. It sleeps
// between events, as the program's own loop does: a busy wait would take a core from the desktop
// that is making the screenshot.
inline void waitUntilOverlaysPainted(AreaSelectionController& controller) {
    const std::size_t screens = std::size_t(QGuiApplication::screens().size());
    for (;;) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const auto& windows = controller.windows();
        if (windows.size() == screens &&
            std::all_of(windows.begin(), windows.end(), [](const QPointer<SelectionView>& v) {
                return v && v->windowHandle() != nullptr && v->windowHandle()->isExposed();
            })) {
            break;
        }
    }
    QApplication::processEvents(); // the first paint
}

// Cancels the selection and lets its overlays go.
inline void cancelOverlays(AreaSelectionController& controller) {
    controller.windows().front()->cancel();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
