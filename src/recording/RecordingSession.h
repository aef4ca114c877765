#pragma once

#include "platform/Dispatch.h"
#include "platform/FrameStream.h"
#include "platform/ScreenCapture.h"
#include "platform/SystemAudio.h"
#include "platform/VideoFile.h"

#include <QImage>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

// One screen recording from its start to its end: timed screenshots of a display and, when
// asked, the system audio go into a new MP4 file in the save folder, through a serial queue of
// the recording's own that the capture never waits for.
class RecordingSession {
public:
    struct Options {
        ScreenCapture::Display display;
        bool captureAudio = false;
        VideoFile::Encoding encoding;
        std::chrono::milliseconds soundServerTimeout{5000};
    };
    struct Statistics {
        std::uint64_t framesCaptured = 0;  // reached the recording
        std::uint64_t framesDropped = 0;   // found the queue full
        std::uint64_t framesWritten = 0;   // encoded into the file
        std::uint64_t framesUnchanged = 0; // equal to the frame before, not encoded again
        std::uint64_t bytesWritten = 0;
        std::chrono::microseconds lastFrameTime{0}; // of the last frame handed to the file
    };
    // Runs on whatever thread found the failure; at most once per session.
    using FailureHandler = std::function<void(const QString& description)>;

    // The most frames a second, and how long an unchanged picture goes without being written
    // again: a picture repeated now and then keeps a file cut short playing up to its last
    // second, and costs x264 next to nothing.
    static constexpr std::chrono::microseconds frameInterval{16667};
    static constexpr std::chrono::milliseconds longestUnwritten{500};

    // Starts the sound (when asked), creates the file and starts the frames; blocks until the
    // first frame has been grabbed or something failed: call it from a background task. On a
    // failure nothing is left behind (no file, no stream) and the description says what failed.
    // `onFailure` reports a recording that cannot go on (the disk full, the display or the sound
    // server gone); end() then finishes what there is.
    static std::variant<std::unique_ptr<RecordingSession>, QString> start(Options options,
                                                                          FailureHandler onFailure);

    // Ends the recording if end() has not: blocks, so never on the main thread.
    ~RecordingSession();
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // Stops the capture, encodes what is queued and finishes the file; blocks, so call it from a
    // background task. Nothing when the file is complete, else what ended the recording (the
    // first failure) or what failed at its end. Every call after the first waits for it and
    // answers the same.
    std::optional<QString> end();

    // Where the file is being written. Any thread.
    const QString& path() const { return path_; }
    Statistics statistics() const;

private:
    explicit RecordingSession(Options options, FailureHandler onFailure);

    std::optional<QString> open();
    void fail(const QString& description);          // any thread
    void captureFailed(const QString& description); // the display or the sound server gone
    void fileFailed(const QString& description);    // the file could not be written
    void stopCapture();

    // On the queue:
    void addFrame(FrameStream::Frame frame);
    void addSound(SystemAudio::Chunk chunk);
    void placeSound(const SystemAudio::Chunk& chunk);
    void writeSound(const float* samples, std::size_t frames);
    void writeSilence(std::size_t frames);
    std::optional<QString> finishFile(std::chrono::steady_clock::time_point endedAt);

    Options options_;
    FailureHandler onFailure_;
    QString path_;

    mutable std::mutex failureMutex_;
    std::optional<QString> failure_; // the first thing that ended the recording
    std::atomic<bool> failed_{false};
    std::atomic<bool> fileFailed_{false}; // the file itself could not be written
    // When the display or the sound server went away: the picture lasts until then.
    std::optional<std::chrono::steady_clock::time_point>
        captureEndedAt_; // guarded by failureMutex_

    std::atomic<std::uint64_t> framesCaptured_{0}, framesWritten_{0}, framesUnchanged_{0},
        framesDropped_{0}, bytesWritten_{0};
    std::atomic<std::int64_t> lastFrameTime_{0}; // microseconds

    // Touched on the queue only, once the session has started.
    std::unique_ptr<VideoFile> file_;
    std::optional<std::chrono::steady_clock::time_point> origin_; // the first frame's grab
    QImage previous_;                                             // the last frame written
    std::chrono::microseconds lastWritten_{0};
    std::int64_t soundFrames_ = 0;               // sample frames in the file so far
    std::vector<SystemAudio::Chunk> earlySound_; // heard before the first frame

    // Destroyed before what its tasks touch, after the stream and the sound that feed it.
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<SystemAudio> audio_;
    std::unique_ptr<FrameStream> stream_;

    std::mutex endMutex_;
    bool ended_ = false;
    std::optional<QString> endResult_;
};
