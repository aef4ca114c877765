#pragma once

#include "recording/FrameSource.h"

#include <QImage>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A frame source whose frames the test hands in, stamped with the times the test chooses, on the
// recorder's own sample queue exactly as the screen's stream hands them. The test also decides
// what the displays are, whether a start succeeds, when a stop answers, and when a stream ends on
// its own.
class ScriptedFrameSource : public FrameSource {
public:
    using Clock = std::chrono::steady_clock;

    struct Opened {
        FrameStream::Settings settings;
        SerialQueue* queue = nullptr;
        std::function<void(FrameStream::Frame)> onFrame;
        std::function<void(ScreenCapture::Failure)> onEnded;
        FrameStream::Answer pendingStart; // a start held back by holdStarts
        FrameStream::Answer pendingStop;  // a stop held back by holdStops
        bool stopped = false;
    };

    // What displays() answers: these displays, or this failure.
    void setDisplays(std::vector<ScreenCapture::Display> displays) {
        std::lock_guard lock(mutex_);
        displayList_ = std::move(displays);
    }
    void setDisplaysFailure(std::optional<QString> failure) {
        std::lock_guard lock(mutex_);
        displaysFailure_ = std::move(failure);
    }
    // When set, every stream's start fails with it.
    void setStartFailure(std::optional<QString> failure) {
        std::lock_guard lock(mutex_);
        startFailure_ = std::move(failure);
    }
    // When set, a stream's start or stop answers only once the test calls releaseStart() or
    // releaseStop().
    void setHoldStarts(bool hold) {
        std::lock_guard lock(mutex_);
        holdStarts_ = hold;
    }
    void setHoldStops(bool hold) {
        std::lock_guard lock(mutex_);
        holdStops_ = hold;
    }

    explicit ScriptedFrameSource(QSize display = QSize(160, 100)) {
        displayList_.push_back({7, display, QRect(QPoint(0, 0), display)});
    }

    ScreenCapture::Result<std::vector<ScreenCapture::Display>> displays() override {
        std::lock_guard lock(mutex_);
        if (displaysFailure_) {
            return ScreenCapture::Failure{*displaysFailure_};
        }
        return displayList_;
    }

    std::unique_ptr<Stream> open(const FrameStream::Settings& settings, SerialQueue& queue,
                                 std::function<void(FrameStream::Frame)> onFrame,
                                 std::function<void(ScreenCapture::Failure)> onEnded) override {
        std::lock_guard lock(mutex_);
        auto opened = std::make_shared<Opened>();
        opened->settings = settings;
        opened->queue = &queue;
        opened->onFrame = std::move(onFrame);
        opened->onEnded = std::move(onEnded);
        opened_.push_back(opened);
        return std::make_unique<ScriptedStream>(*this, opened);
    }

    int streamCount() {
        std::lock_guard lock(mutex_);
        return int(opened_.size());
    }
    std::shared_ptr<Opened> stream(int index = -1) {
        std::lock_guard lock(mutex_);
        return opened_.at(index < 0 ? opened_.size() - 1 : std::size_t(index));
    }

    // Hands `image`, taken at `at`, to stream `index` (the latest by default), as the platform
    // does: in order, on the recorder's sample queue.
    void deliver(const QImage& image, Clock::time_point at, int index = -1) {
        const auto opened = stream(index);
        opened->queue->async(
            [onFrame = opened->onFrame, frame = FrameStream::Frame{image, at}] { onFrame(frame); });
    }
    // Waits until the recorder has taken in every frame handed to stream `index`.
    void settle(int index = -1) {
        stream(index)->queue->sync([] {});
    }

    // The platform ends stream `index` on its own (its display went away).
    void end(int index = -1) {
        stream(index)->onEnded(ScreenCapture::Failure{QStringLiteral("The display went away.")});
    }

    bool stopAsked(int index = -1) {
        std::lock_guard lock(mutex_);
        return opened_.at(index < 0 ? opened_.size() - 1 : std::size_t(index))->stopped;
    }
    bool startAsked(int index) {
        std::lock_guard lock(mutex_);
        return index < int(opened_.size()) && opened_.at(std::size_t(index))->pendingStart;
    }
    // Answers the held start of stream `index`: the stream runs.
    void releaseStart(int index) {
        FrameStream::Answer answer;
        {
            std::lock_guard lock(mutex_);
            answer = std::move(opened_.at(std::size_t(index))->pendingStart);
        }
        answer(std::nullopt);
    }
    // Answers the held stop of stream `index`.
    void releaseStop(int index) {
        FrameStream::Answer answer;
        {
            std::lock_guard lock(mutex_);
            answer = std::move(opened_.at(std::size_t(index))->pendingStop);
        }
        answer(std::nullopt);
    }

private:
    class ScriptedStream : public Stream {
    public:
        ScriptedStream(ScriptedFrameSource& source, std::shared_ptr<Opened> opened)
            : source_(source), opened_(std::move(opened)) {}
        void start(FrameStream::Answer answer) override {
            std::optional<QString> failure;
            {
                std::lock_guard lock(source_.mutex_);
                if (source_.holdStarts_) {
                    opened_->pendingStart = std::move(answer);
                    return;
                }
                failure = source_.startFailure_;
            }
            answer(failure ? std::optional(ScreenCapture::Failure{*failure}) : std::nullopt);
        }
        void stop(FrameStream::Answer answer) override {
            {
                std::lock_guard lock(source_.mutex_);
                opened_->stopped = true;
                if (source_.holdStops_) {
                    opened_->pendingStop = std::move(answer);
                    return;
                }
            }
            answer(std::nullopt);
        }

    private:
        ScriptedFrameSource& source_;
        std::shared_ptr<Opened> opened_;
    };

    std::mutex mutex_;
    std::vector<std::shared_ptr<Opened>> opened_;
    std::vector<ScreenCapture::Display> displayList_;
    std::optional<QString> displaysFailure_;
    std::optional<QString> startFailure_;
    bool holdStarts_ = false;
    bool holdStops_ = false;
};
