#pragma once

#include "platform/ScreenCapture.h"

#include <QImage>
#include <chrono>
#include <functional>
#include <memory>

// One monitor's moving picture on Wayland: the desktop's ScreenCast portal (the user picks the
// monitor once; the desktop remembers the choice for the next recordings) and the PipeWire stream
// it opens.
class ScreenCast {
public:
    // Blocks its thread while the portal asks the user; call it from a worker only. `abandon` is
    // asked now and then meanwhile: true gives up (a failure marked cancelled).
    static ScreenCapture::Result<std::unique_ptr<ScreenCast>>
    open(bool withPointer, const std::function<bool()>& abandon);

    virtual ~ScreenCast() = default;

    // The newest picture the desktop sent, fitted into `pixelSize`; waits up to `wait` for a
    // first one. A failure once the stream has ended.
    virtual ScreenCapture::Result<QImage> frame(QSize pixelSize,
                                                std::chrono::milliseconds wait) = 0;
};
