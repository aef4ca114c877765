#pragma once

#include "platform/Dispatch.h"
#include "platform/ScreenCapture.h"

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Timed screenshots of one display for the recorders: grabbed no faster than the minimum frame
// interval, handed in order to the recorder's serial queue, never more than `queueDepth` waiting
// there (a frame that finds the queue full is dropped and counted, never blocks the grabbing).
class FrameStream {
public:
    struct Frame {
        QImage image;
        std::chrono::steady_clock::time_point time; // when its grab began
    };
    struct Settings {
        ScreenCapture::Display display;
        QSize pixelSize;
        bool showsCursor = false;
        std::chrono::microseconds minimumFrameInterval{33333};
        int queueDepth = 6;
    };
    using Answer = std::function<void(std::optional<ScreenCapture::Failure>)>;

    // `onFrame` runs on `queue`.
    FrameStream(Settings settings, SerialQueue& queue, std::function<void(Frame)> onFrame);
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // Both answer once, on the stream's own thread; callers hand the answer to the main thread.
    void start(Answer answer);
    void stop(Answer answer);

    std::uint64_t droppedFrames() const { return dropped_.load(); }

private:
    void run(Answer started);

    Settings settings_;
    SerialQueue& queue_;
    std::function<void(Frame)> onFrame_;
    std::unique_ptr<SerialQueue> grabbing_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<std::uint64_t> dropped_{0};
};
