#pragma once

#include "platform/Dispatch.h"
#include "platform/FrameStream.h"
#include "platform/ScreenCapture.h"

#include <functional>
#include <memory>
#include <vector>

// Where a recorder's frames come from: the displays there are, and a timed stream of one of them.
// The recorders use the screen's; tests and benchmarks hand in frames of their own through the
// same road.
class FrameSource {
public:
    // Behaves as FrameStream does: frames arrive in order on the queue given to open(), the start
    // and the stop each answer exactly once, and `onEnded` says once that the stream cannot go on.
    class Stream {
    public:
        virtual ~Stream() = default;
        virtual void start(FrameStream::Answer answer) = 0;
        virtual void stop(FrameStream::Answer answer) = 0;
    };

    virtual ~FrameSource() = default;

    // Any thread.
    virtual ScreenCapture::Result<std::vector<ScreenCapture::Display>> displays() = 0;
    virtual std::unique_ptr<Stream> open(const FrameStream::Settings& settings, SerialQueue& queue,
                                         std::function<void(FrameStream::Frame)> onFrame,
                                         std::function<void(ScreenCapture::Failure)> onEnded) = 0;

    // The displays of the screen-capture service and their frame streams.
    static std::shared_ptr<FrameSource> screen();
};
