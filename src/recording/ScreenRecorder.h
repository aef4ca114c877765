#pragma once

#include "platform/Screens.h"
#include "platform/VideoFile.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class RecordingSession;

// Records the display under a screen to "Recording <timestamp>.mp4" in the save folder: H.264 up
// to 60 frames a second with the pointer, and the system audio when asked. Its work is the start
// and stop sequences and turning the several ways a recording can end into exactly one answer
// per stop. start(), stop() and every completion run on the main thread.
class ScreenRecorder {
public:
    enum class RecorderError { noDisplay = 0, alreadyRecording = 1 };

    // One of our own errors, or a clear English description from the desktop service that failed.
    using Error = std::variant<RecorderError, QString>;
    // The generic description shown to the user for our own errors.
    static QString describe(RecorderError error);
    static QString describe(const Error& error);

    using StartCompletion = std::function<void(std::optional<Error>)>;
    // The finished file's path, or what went wrong.
    using StopResult = std::variant<QString, Error>;
    using StopCompletion = std::function<void(StopResult)>;

    struct Statistics {
        std::uint64_t framesCaptured = 0;
        std::uint64_t framesDropped = 0;
        std::uint64_t framesWritten = 0;
        std::uint64_t framesUnchanged = 0;
        std::uint64_t bytesWritten = 0;
        std::chrono::microseconds lastFrameTime{0}; // of the last frame handed to the file
    };

    explicit ScreenRecorder(VideoFile::Encoding encoding = {});
    // A recording still running is ended and its file finished before this returns.
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Answers alreadyRecording at once, on the caller's thread, while a recording runs or starts;
    // otherwise starts in the background and answers on the main thread.
    void start(const ScreenInfo& screen, bool captureAudio, StartCompletion completion);

    // Answers noDisplay at once, on the caller's thread, when nothing is recording; otherwise
    // answers on the main thread once the file is finished, or with what ended the recording.
    // Every stop gets exactly one answer, a second stop during the first the same one.
    void stop(StopCompletion completion);

    bool isRecording() const;
    // Where the current or last recording went; set by a successful start.
    std::optional<QString> outputURL() const;
    // Of the current or last recording.
    Statistics statistics() const;

    // Told on the main thread when a recording ends with no stop asked for (the disk full, the
    // display or the sound server gone), so that the owner can say so at once; the next stop
    // then answers noDisplay.
    void setEndedByItself(std::function<void(const Error&)> handler);

    struct State;

private:
    std::shared_ptr<State> state_;
};
