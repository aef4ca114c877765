#pragma once

#include "platform/ScreenCapture.h"

#include <QImage>
#include <chrono>
#include <cstdint>
#include <memory>

// The frames of one PipeWire video node, on PipeWire's own loop thread; the newest is kept.
class PipeWireFrames {
public:
    // Takes `fd`, a connection to a PipeWire remote (as the ScreenCast portal opens it).
    static ScreenCapture::Result<std::unique_ptr<PipeWireFrames>> connect(int fd,
                                                                          std::uint32_t node);
    virtual ~PipeWireFrames() = default;

    // The newest frame; waits up to `wait` for the first. A failure once the stream has ended.
    virtual ScreenCapture::Result<QImage> latest(std::chrono::milliseconds wait) = 0;
    virtual std::uint64_t framesReceived() const = 0;
};
