#include "capture/AreaSelectionController.h"

#include "platform/Dispatch.h"
#include "platform/InputGrab.h"
#include "platform/Screens.h"
#include "platform/WindowDesktops.h"

#include <QGuiApplication>
#include <QScreen>

AreaSelectionController::~AreaSelectionController() {
    if (completion_ || !windows_.empty()) {
        completion_ = nullptr;
        finish({}); // closes what is open and lets go of the input; nobody is told
    }
}

void AreaSelectionController::begin(Completion completion) {
    completion_ = std::move(completion);
    const int generation = ++generation_;
    const std::vector<ScreenInfo> screens = Screens::all();
    if (screens.empty()) {
        return; // nothing to cover; the callback waits for the next begin
    }
    // From now on no click or key reaches another program, also while the screenshots are taken.
    InputGrab::holdAll();
    QPointer<AreaSelectionController> self(this);
    Dispatch::background([self, screens, generation] {
        // Pool worker: every screen's pixels first, so that the overlays can show all at once.
        std::vector<CaptureManager::ImageResult> shots;
        std::vector<QImage> shaded;
        for (const ScreenInfo& screen : screens) {
            shots.push_back(CaptureManager::captureFullDisplayNow(screen));
            const QImage* image = std::get_if<QImage>(&shots.back());
            shaded.push_back(image != nullptr ? SelectionView::dimmed(*image) : QImage());
        }
        Dispatch::toMain(
            [self, screens, generation, shots = std::move(shots), shaded = std::move(shaded)] {
                if (self && generation == self->generation_ && self->completion_) {
                    self->open(screens, shots, shaded);
                }
            });
    });
}

void AreaSelectionController::open(const std::vector<ScreenInfo>& screens,
                                   const std::vector<CaptureManager::ImageResult>& shots,
                                   const std::vector<QImage>& shaded) {
    for (const CaptureManager::ImageResult& shot : shots) {
        if (const QString* error = std::get_if<QString>(&shot)) {
            // A grey overlay with nothing to cut from helps nobody: say what went wrong.
            SelectionView::Result failed;
            failed.error = *error;
            finish(failed);
            return;
        }
    }
    // Every overlay is made before the first shows, then all show in one go and only then take
    // the input, so no screen is left uncovered while another already waits for a drag.
    std::vector<std::pair<SelectionView*, QScreen*>> views;
    const QList<QScreen*> qtScreens = QGuiApplication::screens();
    // Described again now that the capture has asked the desktop how it lays screens out.
    const std::vector<ScreenInfo> described = Screens::all();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        ScreenInfo info = screens[i];
        for (const ScreenInfo& now : described) {
            if (now.name == info.name) {
                info = now;
            }
        }
        for (QScreen* screen : qtScreens) {
            if (screen->name() == info.name) {
                views.emplace_back(makeOverlay(screen, info, std::get<QImage>(shots[i]), shaded[i]),
                                   screen);
                break;
            }
        }
    }
    if (views.empty()) {
        finish({}); // every screen went away meanwhile
        return;
    }
    for (const auto& [view, screen] : views) {
        WindowDesktops::showCovering(view, screen);
        view->raise();
        windows_.push_back(view);
    }
    SelectionView* first = views.front().first;
    first->activateWindow();
    first->setFocus();
    InputGrab::handTo(first);
}

SelectionView* AreaSelectionController::makeOverlay(QScreen* screen, const ScreenInfo& info,
                                                    const QImage& frozen, const QImage& shaded) {
    auto* view = new SelectionView(screen, info, frozen, shaded);
    QPointer<AreaSelectionController> self(this);
    view->onFinish = [self](const SelectionView::Result& result) {
        if (self) {
            self->finish(result);
        }
    };
    view->setGeometry(screen->geometry());
    WindowDesktops::showOnAllDesktops(view);
    return view;
}

void AreaSelectionController::finish(const SelectionView::Result& result) {
    Completion done = std::exchange(completion_, nullptr);
    ++generation_; // screenshots still on their way open nothing
    InputGrab::release();
    for (const QPointer<SelectionView>& view : windows_) {
        if (view) {
            view->onFinish = nullptr;
            view->close();
        }
    }
    windows_.clear();
    if (done) {
        done(result);
    }
}
