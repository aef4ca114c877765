#include "recording/GIFRecorder.h"

#include "capture/CaptureManager.h"
#include "platform/Dispatch.h"
#include "platform/GifWriter.h"
#include "platform/NewFile.h"
#include "recording/GifPipeline.h"
#include "shared/OutputPaths.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

using Clock = std::chrono::steady_clock;

struct GIFRecorder::Core {
    Core(double fps, double maxWidth, std::shared_ptr<FrameSource> source)
        : frameInterval(std::chrono::nanoseconds(std::int64_t(1e9 / fps))), maxWidth(maxWidth),
          delayHundredths(GifWriter::delayHundredths(1 / fps)), source(std::move(source)),
          sampleQueue(std::make_unique<SerialQueue>("pictavo.gif.samples")) {}

    ~Core() {
        stream.reset(); // its frames stop coming before the queue they come to goes
        sampleQueue.reset();
    }

    void startNow(const ScreenInfo& screen, std::uint64_t session, const StartCompletion& done);
    void sample(FrameStream::Frame frame, std::uint64_t session);
    void ended(std::uint64_t session, const QString& description);
    void announceEnd(const QString& description);

    // Whole nanoseconds, rounded down: frames stamped exactly one interval apart all pass.
    const Clock::duration frameInterval;
    const double maxWidth;
    const int delayHundredths;
    const std::shared_ptr<FrameSource> source;

    std::atomic<bool> recording{false};
    std::mutex mutex; // guards the six below
    bool starting = false;
    std::uint64_t latest = 0;     // the session of the latest start
    std::uint64_t endedEarly = 0; // a session whose stream ended on its own
    QString endedWhy;             // and what its stream said
    std::unique_ptr<FrameSource::Stream> stream;
    EndedHandler onEnded;

    // The sample queue's own: the session whose frames are taken, whether it still takes them,
    // and its frames so far.
    std::uint64_t sampling = 0;
    bool taking = false;
    std::optional<Clock::time_point> lastCapture; // the beat the last kept frame stood for
    std::unique_ptr<GifPipeline> frames;

    std::unique_ptr<SerialQueue> sampleQueue;
};

namespace {

GIFRecorder::StopResult writeRecording(std::unique_ptr<GifPipeline> frames) {
    if (!frames || frames->frameCount() == 0) {
        return GIFRecorder::failure(GIFRecorder::GIFError::noFrames);
    }
    const std::optional<QByteArray> bytes = frames->finish();
    frames.reset(); // nothing of the recording but its file stays
    if (!bytes) {
        return GIFRecorder::failure(GIFRecorder::GIFError::encodeFailed);
    }
    const auto path = NewFile::write(
        *bytes, OutputPaths::newFileNames(QStringLiteral("Recording"), QStringLiteral("gif")));
    if (!path) {
        return GIFRecorder::failure(GIFRecorder::GIFError::encodeFailed);
    }
    return *path;
}

} // namespace

// Runs on a pool worker; the answer goes to the main thread.
void GIFRecorder::Core::startNow(const ScreenInfo& screen, std::uint64_t session,
                                 const StartCompletion& done) {
    const auto answer = [this, &done](std::optional<Failure> failure) {
        if (failure) {
            std::lock_guard lock(mutex);
            starting = false;
        }
        Dispatch::toMain([done, failure] { done(failure); });
    };
    const auto listed = source->displays();
    if (const auto* failure = std::get_if<ScreenCapture::Failure>(&listed)) {
        return answer(Failure{std::nullopt, failure->description});
    }
    const auto chosen = CaptureManager::displayFor(
        screen.displayID, std::get<std::vector<ScreenCapture::Display>>(listed));
    const auto* display = std::get_if<ScreenCapture::Display>(&chosen);
    if (display == nullptr) {
        return answer(failure(GIFError::noDisplay));
    }
    // The monitor's own pixels, as still captures take them; at most 30 frames a second with
    // the pointer, six in flight.
    const FrameStream::Settings settings{*display, display->pixelRect.size(), true,
                                         std::chrono::microseconds(33333), 6};
    auto opened = source->open(
        settings, *sampleQueue,
        [this, session](FrameStream::Frame frame) { sample(std::move(frame), session); },
        [this, session](ScreenCapture::Failure failure) { ended(session, failure.description); });
    auto answered = std::make_shared<std::promise<std::optional<ScreenCapture::Failure>>>();
    auto started = answered->get_future();
    opened->start([answered](std::optional<ScreenCapture::Failure> failure) {
        answered->set_value(std::move(failure));
    });
    if (const auto failure = started.get()) {
        opened.reset();
        return answer(Failure{std::nullopt, failure->description});
    }
    std::unique_ptr<FrameSource::Stream> replaced;
    std::optional<QString> endedAlready;
    {
        std::lock_guard lock(mutex);
        replaced = std::exchange(stream, std::move(opened));
        starting = false;
        recording = endedEarly != session;
        if (!recording) {
            endedAlready = endedWhy; // between its first frame and now
        }
    }
    replaced.reset(); // the stream of a recording that the platform ended
    answer(std::nullopt);
    if (endedAlready) {
        announceEnd(*endedAlready); // after the start's answer, on the same road
    }
}

void GIFRecorder::Core::announceEnd(const QString& description) {
    EndedHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = onEnded;
    }
    if (handler) {
        Dispatch::toMain([handler, description] { handler(Failure{std::nullopt, description}); });
    }
}

// Runs on the sample queue, for every frame of every stream, in order.
void GIFRecorder::Core::sample(FrameStream::Frame frame, std::uint64_t session) {
    if (session != sampling || !taking) {
        return; // a stream of an earlier start, or stopped: by a stop or by the platform
    }
    if (frames && frames->frameCount() >= maxFrames) {
        return; // full: dropped before the rate limit, so the limit's clock stands still
    }
    // Frames are kept on a 1/fps beat rather than 1/fps after the last one kept: from a stream of
    // 30 a second the latter keeps every third (10 a second), and the GIF, shown at 12 a second,
    // would play a fifth too fast. A millisecond of slack absorbs the stream's rounding.
    constexpr Clock::duration slack = std::chrono::milliseconds(1);
    if (lastCapture && frame.time < *lastCapture + frameInterval - slack) {
        return;
    }
    const bool onBeat = lastCapture && frame.time - (*lastCapture + frameInterval) < frameInterval;
    // A stream that paused starts a new beat instead of catching up in a burst.
    lastCapture = onBeat ? *lastCapture + frameInterval : frame.time;
    if (frame.image.isNull()) {
        return;
    }
    QImage stored = scaledFrame(frame.image, maxWidth);
    if (stored.isNull()) {
        return;
    }
    if (!frames) {
        frames = std::make_unique<GifPipeline>(stored.size(), delayHundredths);
    } else if (stored.size() != frames->size()) {
        stored = fittedFrame(stored, frames->size());
        if (stored.isNull()) {
            return;
        }
    }
    frames->add(stored);
}

// Runs on the stream's own thread.
void GIFRecorder::Core::ended(std::uint64_t session, const QString& description) {
    bool announce = false;
    {
        std::lock_guard lock(mutex);
        endedEarly = session;
        endedWhy = description;
        // A start still under way announces it itself, after its own answer; a stop that has
        // taken the stream already answers for this recording.
        if (latest == session && !starting && recording) {
            recording = false;
            announce = true;
        }
    }
    sampleQueue->async([this, session] {
        if (sampling == session) {
            taking = false;
            frames.reset(); // no stop will ask for them
        }
    });
    if (announce) {
        announceEnd(description);
    }
}

QString GIFRecorder::describe(GIFError error) {
    return QStringLiteral(
               "The operation couldn\u2019t be completed. (GIFRecorder.GIFError error %1.)")
        .arg(static_cast<int>(error));
}

GIFRecorder::GIFRecorder(double fps, double maxWidth, std::shared_ptr<FrameSource> source)
    : core_(std::make_shared<Core>(fps, maxWidth, std::move(source))) {}

GIFRecorder::~GIFRecorder() {
    std::unique_ptr<FrameSource::Stream> stream;
    {
        std::lock_guard lock(core_->mutex);
        core_->recording = false;
        stream = std::move(core_->stream);
    }
    stream.reset();
    core_->sampleQueue->async([core = core_.get()] { core->frames.reset(); });
}

void GIFRecorder::setEndedHandler(EndedHandler handler) {
    std::lock_guard lock(core_->mutex);
    core_->onEnded = std::move(handler);
}

bool GIFRecorder::isRecording() const {
    return core_->recording.load();
}

double GIFRecorder::frameInterval() const {
    return std::chrono::duration<double>(core_->frameInterval).count();
}

void GIFRecorder::start(const ScreenInfo& screen, StartCompletion completion) {
    std::uint64_t session = 0;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->recording || core_->starting) {
            session = 0;
        } else {
            core_->starting = true;
            session = ++core_->latest;
        }
    }
    if (session == 0) {
        completion(failure(GIFError::noDisplay));
        return;
    }
    // On the sample queue, after whatever a stop still running has taken from it there.
    core_->sampleQueue->async([core = core_.get(), session] {
        core->frames.reset();
        core->lastCapture.reset();
        core->sampling = session;
        core->taking = true;
    });
    Dispatch::background([core = core_, screen, session, completion = std::move(completion)] {
        core->startNow(screen, session, completion);
    });
}

void GIFRecorder::stop(StopCompletion completion) {
    std::shared_ptr<FrameSource::Stream> stream;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->recording && core_->stream) {
            core_->recording = false;
            stream = std::move(core_->stream);
        }
    }
    if (!stream) {
        completion(failure(GIFError::noFrames));
        return;
    }
    // The recording's frames are taken in the queue's order: after the frames grabbed before the
    // stop, and before the reset of any start that follows.
    auto taken = std::make_shared<std::promise<std::unique_ptr<GifPipeline>>>();
    core_->sampleQueue->async([core = core_.get(), taken] {
        core->taking = false;
        taken->set_value(std::move(core->frames));
    });
    Dispatch::background([core = core_, stream = std::move(stream), taken,
                          completion = std::move(completion)]() mutable {
        auto stopped = std::make_shared<std::promise<void>>();
        auto answered = stopped->get_future();
        stream->stop([stopped](std::optional<ScreenCapture::Failure>) { stopped->set_value(); });
        answered.wait(); // a failed stop changes nothing: the frames are written all the same
        stream.reset();
        StopResult result = writeRecording(taken->get_future().get());
        Dispatch::toMain([completion, result] { completion(result); });
    });
}

std::variant<QString, GIFRecorder::GIFError>
GIFRecorder::encodeGIF(const std::vector<QImage>& frames, double delay) {
    if (frames.empty()) {
        return GIFError::noFrames;
    }
    const QSize size = frames.front().size();
    GifWriter writer(size, GifWriter::delayHundredths(delay));
    for (const QImage& frame : frames) {
        const QImage pixels = frame.size() == size ? frame : fittedFrame(frame, size);
        if (!writer.add(pixels)) {
            return GIFError::encodeFailed;
        }
    }
    const auto bytes = writer.finish();
    if (!bytes) {
        return GIFError::encodeFailed;
    }
    const auto path = NewFile::write(
        *bytes, OutputPaths::newFileNames(QStringLiteral("Recording"), QStringLiteral("gif")));
    if (!path) {
        return GIFError::encodeFailed;
    }
    return *path;
}

QImage GIFRecorder::scaledFrame(const QImage& frame, double maxWidth) {
    const double s = std::min(maxWidth / frame.width(), 1.0);
    if (s >= 1.0) {
        // A copy of its own: a screenshot's pixels may belong to the capture service.
        return frame.convertToFormat(QImage::Format_RGB32).copy();
    }
    const QSize size(std::max(1, qRound(frame.width() * s)),
                     std::max(1, qRound(frame.height() * s)));
    return frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QImage GIFRecorder::fittedFrame(const QImage& frame, QSize size) {
    QImage fitted(size, QImage::Format_RGB32);
    if (fitted.isNull()) {
        return fitted;
    }
    fitted.fill(Qt::black);
    const QImage scaled = frame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&fitted);
    painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2,
                      scaled);
    return fitted;
}
