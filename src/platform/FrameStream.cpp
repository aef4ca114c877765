#include "platform/FrameStream.h"

FrameStream::FrameStream(Settings settings, SerialQueue& queue, std::function<void(Frame)> onFrame)
    : settings_(std::move(settings)), queue_(queue), onFrame_(std::move(onFrame)),
      grabbing_(std::make_unique<SerialQueue>("pictavo.frame-stream")) {}

FrameStream::~FrameStream() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    grabbing_.reset(); // joins the grabbing thread after its loop has ended
}

void FrameStream::start(Answer answer) {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    grabbing_->async([this, answer = std::move(answer)] { run(answer); });
}

void FrameStream::stop(Answer answer) {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    // Serial: this runs once the grabbing loop has returned.
    grabbing_->async([answer = std::move(answer)] { answer(std::nullopt); });
}

// Runs on the stream's own thread until stopped.
void FrameStream::run(Answer started) {
    bool first = true;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, next, [this] { return !running_; });
            if (!running_) {
                return;
            }
        }
        const auto grabbedAt = std::chrono::steady_clock::now();
        next = grabbedAt + settings_.minimumFrameInterval;
        auto shot = ScreenCapture::screenshot(settings_.display, settings_.pixelSize,
                                              settings_.showsCursor);
        if (first) {
            first = false;
            const auto* failure = std::get_if<ScreenCapture::Failure>(&shot);
            started(failure != nullptr ? std::optional<ScreenCapture::Failure>(*failure)
                                       : std::nullopt);
            if (failure != nullptr) {
                return;
            }
        }
        auto* image = std::get_if<QImage>(&shot);
        if (image == nullptr) {
            continue; // a passing failure: try again at the next tick
        }
        if (inFlight_->load() >= settings_.queueDepth) {
            ++dropped_;
            continue;
        }
        ++*inFlight_;
        Frame frame{std::move(*image), grabbedAt};
        queue_.async(
            [inFlight = inFlight_, onFrame = onFrame_, frame = std::move(frame)]() mutable {
                onFrame(std::move(frame));
                --*inFlight;
            });
    }
}
