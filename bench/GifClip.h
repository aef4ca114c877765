#pragma once

#include <QImage>
#include <memory>

// The evaluation clip of the GIF benchmarks: 50 seconds of a desktop at 12 frames a second as a
// GIF recording stores it (a 1440 × 900 screen shrunk to 900 × 563). A text editor being typed
// in and scrolled, a terminal printing a build log, a preferences dialog of real Qt widgets being
// used, a photo viewer dragged across the screen, a panel clock and the pointer. Deterministic:
// frame n is the same picture on every run.
class GifClip {
public:
    static constexpr int frameCount = 600;
    static constexpr int fps = 12;

    GifClip();
    ~GifClip();
    GifClip(const GifClip&) = delete;
    GifClip& operator=(const GifClip&) = delete;

    // Frame `index` (0 … frameCount - 1) at the screen's own 1440 × 900.
    QImage screen(int index);
    // The same, shrunk to 900 × 563 as the recorder shrinks it.
    QImage frame(int index);

private:
    struct Scene;
    std::unique_ptr<Scene> scene_;
};
