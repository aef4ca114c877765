#include "capture/AreaSelectionController.h"

#include "capture/CaptureManager.h"
#include "platform/Dispatch.h"
#include "platform/WindowDesktops.h"

#include <QGuiApplication>
#include <QScreen>

void AreaSelectionController::begin(Completion completion) {
    completion_ = std::move(completion);
    const int generation = ++generation_;
    const std::vector<ScreenInfo> infos = Screens::all();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size() && i < int(infos.size()); ++i) {
        QPointer<QScreen> screen = screens[i];
        const ScreenInfo info = infos[std::size_t(i)];
        QPointer<AreaSelectionController> self(this);
        // The screenshot the overlay shows is taken off the main thread.
        Dispatch::background([self, screen, info, generation] {
            CaptureManager::ImageResult shot = CaptureManager::captureFullDisplayNow(info);
            Dispatch::toMain([self, screen, info, generation, shot = std::move(shot)] {
                if (!self || !screen || generation != self->generation_ || !self->completion_) {
                    return; // finished or begun again meanwhile
                }
                const QImage* image = std::get_if<QImage>(&shot);
                self->open(screen, info, image != nullptr ? *image : QImage());
            });
        });
    }
}

void AreaSelectionController::open(QScreen* screen, const ScreenInfo& info, const QImage& frozen) {
    auto* view = new SelectionView(screen, info, frozen);
    QPointer<AreaSelectionController> self(this);
    view->onFinish = [self](const SelectionView::Result& result) {
        if (self) {
            self->finish(result);
        }
    };
    view->setGeometry(screen->geometry());
    WindowDesktops::showOnAllDesktops(view);
    view->show();
    view->raise();
    view->activateWindow();
    // Bypassing the window manager leaves focus to us: take the keyboard so Escape always works.
    view->grabKeyboard();
    view->setFocus();
    windows_.push_back(view);
}

void AreaSelectionController::finish(const SelectionView::Result& result) {
    Completion done = std::exchange(completion_, nullptr);
    ++generation_; // overlays still on their way are not opened
    for (const QPointer<SelectionView>& view : windows_) {
        if (view) {
            view->onFinish = nullptr;
            view->releaseKeyboard();
            view->close();
        }
    }
    windows_.clear();
    if (done) {
        done(result);
    }
}
