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

// Timed screenshots of one display for the recorders: grabbed on a steady beat of the minimum
// frame interval (so never more frames a second than it allows), handed in order to the recorder's
// serial queue, never more than `queueDepth` in flight there, the one being consumed included (a
// frame that finds the queue full is dropped, without being grabbed, and counted; it never blocks
// the grabbing).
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

    // This many grabs failing in a row end the stream: its display or its X server is gone.
    static constexpr int failedGrabsToEnd = 5;

    // `onFrame` runs on `queue`. `onEnded` runs on the stream's own thread, at most once per
    // start, when a started stream cannot go on (its X server gone, grabs failing in a row); a
    // stream that ends that way grabs nothing more, and a later stop still answers.
    FrameStream(Settings settings, SerialQueue& queue, std::function<void(Frame)> onFrame,
                std::function<void(ScreenCapture::Failure)> onEnded = {});
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // Both answer exactly once, on the stream's own thread; callers hand the answer to the main
    // thread. The start answers with the first grab's outcome; a stop (or the stream's
    // destruction) before the first frame answers it with a failure marked `cancelled`, before
    // the stop's own answer.
    void start(Answer answer);
    void stop(Answer answer);

    std::uint64_t droppedFrames() const { return dropped_.load(); }

private:
    void run(std::uint64_t session, Answer started);
    bool stillRunning(std::uint64_t session) const { return session_ == session; }

    Settings settings_;
    SerialQueue& queue_;
    std::function<void(Frame)> onFrame_;
    std::function<void(ScreenCapture::Failure)> onEnded_;
    std::unique_ptr<SerialQueue> grabbing_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Each start and each stop begins a new session; a grabbing loop runs while its own lasts.
    std::uint64_t session_ = 0;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<std::uint64_t> dropped_{0};
};
