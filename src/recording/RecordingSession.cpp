#include "recording/RecordingSession.h"

#include "platform/NewFile.h"
#include "recording/ChangedRows.h"
#include "shared/OutputPaths.h"

#include <QFile>
#include <cstring>
#include <future>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int soundRate = SystemAudio::sampleRate;
constexpr int soundChannels = SystemAudio::channels;
// Sound that comes this much earlier or later than the sound before it says is a gap or an
// overlap (a stalled server, a clock that drifts): silence fills it, or the overlap is dropped.
// Less is the jitter of the server's timing reports.
constexpr std::int64_t soundSlack = soundRate / 50; // 20 ms
// Sound heard before the first frame is kept for this long at most.
constexpr std::size_t earlySoundLimit = std::size_t(soundRate) * 2;

std::int64_t framesBetween(Clock::time_point from, Clock::time_point to) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
    // Nearest whole frame, halves away from zero.
    const std::int64_t scaled = elapsed * soundRate;
    return (scaled >= 0 ? scaled + 500000 : scaled - 500000) / 1000000;
}

} // namespace

static_assert(SystemAudio::sampleRate == VideoFile::soundSampleRate &&
                  SystemAudio::channels == VideoFile::soundChannels,
              "the file takes the sound as the server gives it");

RecordingSession::RecordingSession(Options options, FailureHandler onFailure)
    : options_(std::move(options)), onFailure_(std::move(onFailure)),
      queue_(std::make_unique<SerialQueue>("pictavo.screen-recording")) {}

RecordingSession::~RecordingSession() {
    end();
}

std::variant<std::unique_ptr<RecordingSession>, QString>
RecordingSession::start(Options options, FailureHandler onFailure) {
    std::unique_ptr<RecordingSession> session(
        new RecordingSession(std::move(options), std::move(onFailure)));
    if (auto failed = session->open()) {
        session->stopCapture();
        session->queue_.reset(); // nothing queued may touch the file from here on
        session->file_.reset();
        if (!session->path_.isEmpty()) {
            QFile::remove(session->path_); // ours, and holding no recording
        }
        session->ended_ = true;
        return *failed;
    }
    return session;
}

// Runs on the starting background task.
std::optional<QString> RecordingSession::open() {
    if (options_.captureAudio) {
        auto started = SystemAudio::start(
            [this](SystemAudio::Chunk chunk) {
                // Runs on the audio thread.
                queue_->async(
                    [this, chunk = std::move(chunk)]() mutable { addSound(std::move(chunk)); });
            },
            [this](const SystemAudio::Failure& failure) {
                // Runs on the audio thread.
                captureFailed(failure.description);
            },
            options_.soundServerTimeout);
        if (const auto* failure = std::get_if<SystemAudio::Failure>(&started)) {
            return failure->description;
        }
        audio_ = std::move(std::get<std::unique_ptr<SystemAudio>>(started));
    }

    const auto created = NewFile::create(OutputPaths::newFileNames("Recording", "mp4"));
    if (const int* error = std::get_if<int>(&created)) {
        return QStringLiteral("Could not create the recording in the save folder (%1).")
            .arg(QString::fromLocal8Bit(std::strerror(*error)));
    }
    const auto& file = std::get<NewFile::Created>(created);
    path_ = file.path;
    const QSize pixelSize = options_.display.pixelRect.size();
    auto opened = VideoFile::open(file.fd, {pixelSize, options_.captureAudio, options_.encoding});
    if (const auto* failure = std::get_if<VideoFile::Failure>(&opened)) {
        return failure->description;
    }
    file_ = std::move(std::get<std::unique_ptr<VideoFile>>(opened));

    stream_ = std::make_unique<FrameStream>(
        FrameStream::Settings{options_.display, pixelSize, true, frameInterval, 6}, *queue_,
        [this](FrameStream::Frame frame) { addFrame(std::move(frame)); },
        [this](const ScreenCapture::Failure& failure) {
            // Runs on the stream's thread.
            captureFailed(failure.description);
        });
    std::promise<std::optional<ScreenCapture::Failure>> answered;
    stream_->start([&answered](std::optional<ScreenCapture::Failure> failure) {
        answered.set_value(std::move(failure));
    });
    if (const auto failure = answered.get_future().get()) {
        return failure->description;
    }
    return std::nullopt;
}

void RecordingSession::captureFailed(const QString& description) {
    {
        std::lock_guard lock(failureMutex_);
        if (!captureEndedAt_) {
            captureEndedAt_ = Clock::now();
        }
    }
    fail(description);
}

void RecordingSession::fileFailed(const QString& description) {
    fileFailed_ = true;
    fail(description);
}

void RecordingSession::fail(const QString& description) {
    {
        std::lock_guard lock(failureMutex_);
        if (failure_) {
            return;
        }
        failure_ = description;
    }
    failed_ = true;
    if (onFailure_) {
        onFailure_(description);
    }
}

// Runs on a background task: no frame and no sound arrives once this returns.
void RecordingSession::stopCapture() {
    if (stream_) {
        std::promise<void> stopped;
        stream_->stop([&stopped](std::optional<ScreenCapture::Failure>) { stopped.set_value(); });
        stopped.get_future().wait();
        framesDropped_ = stream_->droppedFrames();
        stream_.reset();
    }
    audio_.reset();
}

std::optional<QString> RecordingSession::end() {
    std::lock_guard lock(endMutex_);
    if (ended_) {
        return endResult_;
    }
    ended_ = true;
    const auto endedAt = Clock::now();
    stopCapture();
    std::optional<QString> finished;
    queue_->sync([&] { finished = finishFile(endedAt); });
    std::lock_guard failureLock(failureMutex_);
    endResult_ = failure_ ? failure_ : finished;
    return endResult_;
}

RecordingSession::Statistics RecordingSession::statistics() const {
    return {framesCaptured_.load(), framesDropped_.load(),
            framesWritten_.load(),  framesUnchanged_.load(),
            bytesWritten_.load(),   std::chrono::microseconds(lastFrameTime_.load())};
}

// Runs on the queue.
void RecordingSession::addFrame(FrameStream::Frame frame) {
    ++framesCaptured_;
    if (failed_) {
        return;
    }
    if (!origin_) {
        origin_ = frame.time;
        for (const SystemAudio::Chunk& chunk : earlySound_) {
            placeSound(chunk);
        }
        earlySound_.clear();
    }
    const auto time = std::chrono::duration_cast<std::chrono::microseconds>(frame.time - *origin_);
    const auto changed = ChangedRows::between(frame.image, previous_);
    if (changed.empty() && time - lastWritten_ < longestUnwritten) {
        ++framesUnchanged_;
        return;
    }
    if (auto failed = file_->addFrame(frame.image, time, changed)) {
        fileFailed(failed->description);
        return;
    }
    bytesWritten_ = file_->bytesWritten();
    ++framesWritten_;
    lastWritten_ = time;
    lastFrameTime_ = time.count();
    previous_ = std::move(frame.image);
}

// Runs on the queue.
void RecordingSession::addSound(SystemAudio::Chunk chunk) {
    if (failed_) {
        return;
    }
    if (!origin_) {
        earlySound_.push_back(std::move(chunk));
        std::size_t kept = 0;
        for (const auto& early : earlySound_) {
            kept += early.samples.size() / soundChannels;
        }
        if (kept > earlySoundLimit && earlySound_.size() > 1) {
            earlySound_.erase(earlySound_.begin());
        }
        return;
    }
    placeSound(chunk);
}

// Runs on the queue: the sound goes where its time says, on the frames' clock. The file's sound
// starts with the first frame; sound from before is cut off, a late start is preceded by silence.
void RecordingSession::placeSound(const SystemAudio::Chunk& chunk) {
    std::size_t frames = chunk.samples.size() / soundChannels;
    const float* samples = chunk.samples.data();
    const std::int64_t at = framesBetween(*origin_, chunk.time);
    const std::int64_t offset = at - soundFrames_;
    const std::int64_t slack = soundFrames_ == 0 ? 0 : soundSlack;
    if (offset > slack) {
        writeSilence(std::size_t(offset));
    } else if (offset < -slack) {
        const std::size_t skipped = std::min(frames, std::size_t(-offset));
        samples += skipped * soundChannels;
        frames -= skipped;
    }
    writeSound(samples, frames);
}

void RecordingSession::writeSound(const float* samples, std::size_t frames) {
    if (frames == 0 || failed_) {
        return;
    }
    if (auto failed = file_->addSound(samples, frames)) {
        fileFailed(failed->description);
        return;
    }
    soundFrames_ += std::int64_t(frames);
    bytesWritten_ = file_->bytesWritten();
}

void RecordingSession::writeSilence(std::size_t frames) {
    static const std::vector<float> silence(std::size_t(soundRate / 10) * soundChannels, 0.0f);
    while (frames > 0 && !failed_) {
        const std::size_t part = std::min(frames, silence.size() / soundChannels);
        writeSound(silence.data(), part);
        frames -= part;
    }
}

// Runs on the queue, after the last frame and sound: the picture and the sound last until the
// moment the recording ended, then the file is closed properly.
std::optional<QString> RecordingSession::finishFile(Clock::time_point endedAt) {
    if (!file_) {
        return std::nullopt;
    }
    // After a failure the file is still closed properly where it can be; a writer that failed
    // refuses at once, and what reached the disk stays as it is. When the display or the sound
    // server went away, the picture and the sound last until that moment.
    {
        std::lock_guard lock(failureMutex_);
        if (captureEndedAt_ && *captureEndedAt_ < endedAt) {
            endedAt = *captureEndedAt_;
        }
    }
    if (origin_ && !fileFailed_) {
        const auto time = std::chrono::duration_cast<std::chrono::microseconds>(endedAt - *origin_);
        if (!previous_.isNull() && time > lastWritten_) {
            if (auto failed = file_->addFrame(previous_, time, {})) {
                return failed->description;
            }
            ++framesWritten_;
        }
        if (options_.captureAudio) {
            const std::int64_t end = framesBetween(*origin_, endedAt);
            if (end > soundFrames_) {
                writeSilence(std::size_t(end - soundFrames_));
            }
        }
    }
    auto finished = file_->finish();
    bytesWritten_ = file_->bytesWritten();
    previous_ = QImage();
    if (finished) {
        return finished->description;
    }
    return std::nullopt;
}
