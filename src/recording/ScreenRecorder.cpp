#include "recording/ScreenRecorder.h"

#include "capture/CaptureManager.h"
#include "platform/Dispatch.h"
#include "recording/RecordingSession.h"

#include <vector>

// Everything here lives on the main thread. Work that waits (the start, the end of a recording)
// runs on background tasks that hold the state only weakly and hand their outcome back to the
// main thread; a recorder gone by then leaves nothing running.
struct ScreenRecorder::State : std::enable_shared_from_this<State> {
    VideoFile::Encoding encoding;
    bool isRecording = false;
    bool starting = false;
    bool stopRequested = false;
    std::shared_ptr<RecordingSession> session;
    std::uint64_t sessionID = 0; // of `session`, or of the one starting
    std::optional<QString> outputURL;
    std::vector<StopCompletion> onStop;
    std::optional<QString> endedWhileStarting;
    std::function<void(const Error&)> endedByItself;
    Statistics lastStatistics;

    void started(std::uint64_t id, std::shared_ptr<RecordingSession> started,
                 const StartCompletion& completion);
    void ended(std::uint64_t id, const QString& why);
    void endSession();
    void finishStop(std::uint64_t id, const StopResult& result);
};

namespace {

using Weak = std::weak_ptr<ScreenRecorder::State>;

// Lets a session go on a background task: its end waits for its threads.
void release(std::shared_ptr<RecordingSession> session) {
    if (session) {
        Dispatch::background([session = std::move(session)]() mutable { session.reset(); });
    }
}

ScreenRecorder::Statistics statisticsOf(const RecordingSession& session) {
    const auto s = session.statistics();
    return {s.framesCaptured,  s.framesDropped, s.framesWritten,
            s.framesUnchanged, s.bytesWritten,  s.lastFrameTime};
}

} // namespace

QString ScreenRecorder::describe(RecorderError error) {
    return QStringLiteral("The operation couldn\u2019t be completed. "
                          "(ScreenRecorder.RecorderError error %1.)")
        .arg(static_cast<int>(error));
}

QString ScreenRecorder::describe(const Error& error) {
    if (const auto* own = std::get_if<RecorderError>(&error)) {
        return describe(*own);
    }
    return std::get<QString>(error);
}

ScreenRecorder::ScreenRecorder(VideoFile::Encoding encoding) : state_(std::make_shared<State>()) {
    state_->encoding = std::move(encoding);
}

ScreenRecorder::~ScreenRecorder() {
    // Pending hand-overs find the state gone; a running recording gets its file finished here,
    // the one time the main thread waits for it (the process is quitting).
    if (auto session = std::move(state_->session)) {
        session->end();
        release(std::move(session));
    }
}

void ScreenRecorder::start(const ScreenInfo& screen, bool captureAudio,
                           StartCompletion completion) {
    State& state = *state_;
    if (state.isRecording || state.starting) {
        completion(RecorderError::alreadyRecording);
        return;
    }
    state.starting = true;
    state.endedWhileStarting.reset();
    const std::uint64_t id = ++state.sessionID;
    Dispatch::background([weak = Weak(state_), id, displayID = screen.displayID, captureAudio,
                          encoding = state.encoding, completion = std::move(completion)] {
        // Runs on a pool worker.
        const auto answer = [weak, completion](std::optional<Error> error) {
            Dispatch::toMain([weak, completion, error] {
                if (auto state = weak.lock()) {
                    state->starting = false;
                    completion(error);
                }
            });
        };
        const auto listed = ScreenCapture::displays();
        if (const auto* failure = std::get_if<ScreenCapture::Failure>(&listed)) {
            answer(failure->description);
            return;
        }
        const auto chosen = CaptureManager::displayFor(
            displayID, std::get<std::vector<ScreenCapture::Display>>(listed));
        if (std::holds_alternative<CaptureManager::CaptureError>(chosen)) {
            answer(RecorderError::noDisplay);
            return;
        }
        RecordingSession::Options options{std::get<ScreenCapture::Display>(chosen), captureAudio,
                                          encoding};
        auto made = RecordingSession::start(std::move(options), [weak, id](const QString& why) {
            // Runs on whatever thread found the failure.
            Dispatch::toMain([weak, id, why] {
                if (auto state = weak.lock()) {
                    state->ended(id, why);
                }
            });
        });
        if (const auto* failure = std::get_if<QString>(&made)) {
            answer(*failure);
            return;
        }
        std::shared_ptr<RecordingSession> session =
            std::move(std::get<std::unique_ptr<RecordingSession>>(made));
        Dispatch::toMain([weak, id, session, completion]() mutable {
            if (auto state = weak.lock()) {
                state->started(id, std::move(session), completion);
            } else {
                release(std::move(session)); // nobody is left to stop it
            }
        });
    });
}

void ScreenRecorder::State::started(std::uint64_t id, std::shared_ptr<RecordingSession> made,
                                    const StartCompletion& completion) {
    starting = false;
    session = std::move(made);
    isRecording = true;
    stopRequested = false;
    outputURL = session->path();
    completion(std::nullopt);
    if (auto why = std::exchange(endedWhileStarting, std::nullopt)) {
        ended(id, *why);
    }
}

// A recording that cannot go on: its file is finished as far as it can be, and the end goes
// through finishStop like every other.
void ScreenRecorder::State::ended(std::uint64_t id, const QString& why) {
    if (id != sessionID) {
        return; // a recording that has already ended
    }
    if (starting) {
        endedWhileStarting = why;
        return;
    }
    if (session && !stopRequested) {
        stopRequested = true;
        endSession();
    }
}

void ScreenRecorder::State::endSession() {
    Dispatch::background([weak = weak_from_this(), id = sessionID, session = session] {
        // Runs on a pool worker.
        const std::optional<QString> failure = session->end();
        StopResult result = failure ? StopResult(Error(*failure)) : StopResult(session->path());
        Dispatch::toMain([weak, id, result] {
            if (auto state = weak.lock()) {
                state->finishStop(id, result);
            }
        });
    });
}

void ScreenRecorder::stop(StopCompletion completion) {
    State& state = *state_;
    if (!state.isRecording || !state.session) {
        completion(RecorderError::noDisplay);
        return;
    }
    state.onStop.push_back(std::move(completion));
    if (!state.stopRequested) {
        state.stopRequested = true;
        state.endSession();
    }
}

// Every end of a recording arrives here, on the main thread; the first one for the current
// recording answers the stops, any later one finds nothing left to do.
void ScreenRecorder::State::finishStop(std::uint64_t id, const StopResult& result) {
    if (id != sessionID || !session) {
        return;
    }
    lastStatistics = statisticsOf(*session);
    isRecording = false;
    stopRequested = false;
    release(std::move(session));
    session.reset();
    std::vector<StopCompletion> waiting;
    waiting.swap(onStop);
    if (waiting.empty()) {
        if (const auto* error = std::get_if<Error>(&result); error != nullptr && endedByItself) {
            endedByItself(*error);
        }
        return;
    }
    for (const StopCompletion& completion : waiting) {
        completion(result);
    }
}

bool ScreenRecorder::isRecording() const {
    return state_->isRecording;
}

std::optional<QString> ScreenRecorder::outputURL() const {
    return state_->outputURL;
}

ScreenRecorder::Statistics ScreenRecorder::statistics() const {
    return state_->session ? statisticsOf(*state_->session) : state_->lastStatistics;
}

void ScreenRecorder::setEndedByItself(std::function<void(const Error&)> handler) {
    state_->endedByItself = std::move(handler);
}
