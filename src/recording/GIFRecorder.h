#pragma once

#include "platform/Screens.h"
#include "recording/FrameSource.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Records the display under the pointer as an animated GIF: frames at most `fps` a second, each
// shrunk to at most `maxWidth` pixels wide, at most maxFrames of them, written on stop as
// "Recording <timestamp>.gif" in the save folder. The frames are encoded while the recording goes
// on (GifPipeline), so a stop only finishes the last few.
//
// Use from the main thread: start(screen, done) — done(nothing) once recording, done(failure)
// otherwise; stop(done) — done(path of the GIF) or done(failure); describe a failure to the user
// with Failure::description. setEndedHandler() learns of a recording that ended without a stop.
// Every call returns at once; the completions run on the main thread, except the two immediate
// refusals (start while recording, stop while idle), which run before the call returns.
class GIFRecorder {
public:
    enum class GIFError { noDisplay = 0, noFrames = 1, encodeFailed = 2 };

    // The generic description the user sees for our own errors.
    static QString describe(GIFError error);

    // Our own error, or the platform's (no code, its own description).
    struct Failure {
        std::optional<GIFError> error;
        QString description;
    };
    static Failure failure(GIFError error) { return {error, describe(error)}; }

    using StartCompletion = std::function<void(std::optional<Failure>)>; // nothing: recording
    using StopResult = std::variant<QString, Failure>; // the GIF's path, or what went wrong
    using StopCompletion = std::function<void(StopResult)>;

    static constexpr int maxFrames = 600;

    GIFRecorder(double fps, double maxWidth,
                std::shared_ptr<FrameSource> source = FrameSource::screen());
    // Stops a recording still running, without writing it.
    ~GIFRecorder();
    GIFRecorder(const GIFRecorder&) = delete;
    GIFRecorder& operator=(const GIFRecorder&) = delete;

    // Starts recording the display of `screen` (else the first one). While recording, or while a
    // start is still under way: GIFError::noDisplay at once.
    void start(const ScreenInfo& screen, StartCompletion completion);

    // Stops and writes the GIF. When not recording (also after the stream ended on its own):
    // GIFError::noFrames at once. A stop always writes the frames of its own recording, even when
    // a new start follows before it is done.
    void stop(StopCompletion completion);

    // Called on the main thread when a recording ends without a stop: its stream could not go on
    // (the display or the X server went away). Its frames are dropped; a stop then says noFrames.
    // Reaching the frame cap ends nothing: later frames are dropped until the stop.
    using EndedHandler = std::function<void(Failure)>;
    void setEndedHandler(EndedHandler handler);

    bool isRecording() const;
    double frameInterval() const; // seconds

    // The frames as a GIF in the save folder (never replacing a file), every frame shown for
    // `delay` seconds; the frames are made the first one's size. Any thread but the main one.
    static std::variant<QString, GIFError> encodeGIF(const std::vector<QImage>& frames,
                                                     double delay);

    // `frame` shrunk to at most `maxWidth` pixels wide, never enlarged; a null image when there
    // is no memory for it.
    static QImage scaledFrame(const QImage& frame, double maxWidth);
    // `frame` fitted into `size` keeping its shape, centred on black: a recording whose display
    // changed its size keeps the size it began with.
    static QImage fittedFrame(const QImage& frame, QSize size);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};
