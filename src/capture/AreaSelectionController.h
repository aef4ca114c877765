#pragma once

#include "capture/CaptureManager.h"
#include "capture/SelectionView.h"

#include <QPointer>
#include <functional>
#include <vector>

// Covers every screen with a dimmed overlay and reports the one rectangle the user drags, with
// its screen and the pixels the overlay showed, or a cancel (right-click, Escape, a click or a
// drag of 3 points or less), or, with no overlay shown, why the screenshots failed.
class AreaSelectionController : public QObject {
public:
    using Completion = std::function<void(const SelectionView::Result&)>;

    ~AreaSelectionController() override;

    // Main thread. A pending earlier callback is dropped without being called.
    void begin(Completion completion);

    const std::vector<QPointer<SelectionView>>& windows() const { return windows_; }

private:
    void open(const std::vector<ScreenInfo>& screens,
              const std::vector<CaptureManager::ImageResult>& shots,
              const std::vector<QImage>& shaded);
    SelectionView* makeOverlay(QScreen* screen, const ScreenInfo& info, const QImage& frozen,
                               const QImage& shaded);
    void finish(const SelectionView::Result& result);

    std::vector<QPointer<SelectionView>> windows_;
    Completion completion_;
    int generation_ = 0;
};
