#include "platform/FrameStream.h"

#include "platform/Session.h"
#include "platform/wayland/ScreenCast.h"

namespace {

ScreenCapture::Failure stoppedBeforeTheFirstFrame() {
    return {QStringLiteral("The frame stream was stopped before its first frame."), true};
}

} // namespace

FrameStream::FrameStream(Settings settings, SerialQueue& queue, std::function<void(Frame)> onFrame,
                         std::function<void(ScreenCapture::Failure)> onEnded)
    : settings_(std::move(settings)), queue_(queue), onFrame_(std::move(onFrame)),
      onEnded_(std::move(onEnded)),
      grabbing_(std::make_unique<SerialQueue>("pictavo.frame-stream")) {}

FrameStream::~FrameStream() {
    {
        std::lock_guard lock(mutex_);
        ++session_;
    }
    wake_.notify_all();
    grabbing_.reset(); // runs what is queued (a pending start answers) and joins the thread
}

void FrameStream::start(Answer answer) {
    std::uint64_t session = 0;
    {
        std::lock_guard lock(mutex_);
        session = ++session_; // a loop still running from an earlier start ends
    }
    wake_.notify_all();
    grabbing_->async([this, session, answer = std::move(answer)] { run(session, answer); });
}

void FrameStream::stop(Answer answer) {
    {
        std::lock_guard lock(mutex_);
        ++session_;
    }
    wake_.notify_all();
    // Serial: this runs once the grabbing loop has returned and answered its start.
    grabbing_->async([answer = std::move(answer)] { answer(std::nullopt); });
}

// Runs on the stream's own thread until its session ends.
void FrameStream::run(std::uint64_t session, Answer started) {
    // On Wayland the desktop streams the screen (a screenshot per frame through its portal would
    // give a few a second at best); each beat takes the newest frame it sent.
    std::unique_ptr<ScreenCast> cast;
    if (Session::isWayland()) {
        auto opened = ScreenCast::open(settings_.showsCursor, [this, session] {
            std::lock_guard lock(mutex_);
            return !stillRunning(session);
        });
        if (auto* failure = std::get_if<ScreenCapture::Failure>(&opened)) {
            const bool stopped = [&] {
                std::lock_guard lock(mutex_);
                return !stillRunning(session);
            }();
            started(stopped ? stoppedBeforeTheFirstFrame() : *failure);
            return;
        }
        cast = std::move(std::get<std::unique_ptr<ScreenCast>>(opened));
    }
    bool first = true;
    int failedInARow = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, next, [&] { return !stillRunning(session); });
            if (!stillRunning(session)) {
                if (first) {
                    started(stoppedBeforeTheFirstFrame());
                }
                return;
            }
        }
        const auto grabbedAt = std::chrono::steady_clock::now();
        // Grabs keep to a steady beat of the interval: each wake-up comes a little late, and
        // timing the next grab from it would lose a frame every few dozen. Only a stream that
        // fell a whole interval behind starts a new beat, so frames never come in a burst.
        next += settings_.minimumFrameInterval;
        if (next <= grabbedAt) {
            next = grabbedAt + settings_.minimumFrameInterval;
        }
        if (!first && inFlight_->load() >= settings_.queueDepth) {
            // The frame would find the queue full: it is dropped without being grabbed, which
            // spares the X server and this thread the copy while the consumer falls behind.
            ++dropped_;
            continue;
        }
        auto shot = cast ? cast->frame(settings_.pixelSize,
                                       first ? std::chrono::seconds(10) : std::chrono::seconds(0))
                         : ScreenCapture::screenshot(settings_.display, settings_.pixelSize,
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
            // One failed grab may pass (a server busy with a mode change); a run of them means
            // the display or the server is gone, and retrying forever helps nobody.
            if (++failedInARow >= failedGrabsToEnd) {
                if (onEnded_) {
                    onEnded_(std::get<ScreenCapture::Failure>(shot));
                }
                return;
            }
            continue;
        }
        failedInARow = 0;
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
