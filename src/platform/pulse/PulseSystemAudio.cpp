// libpulse's threaded main loop runs the protocol on a thread of its own; every call into it
// happens with the loop's lock held, and waits are cut short by a timer event on the same loop.
#include "platform/SystemAudio.h"

#include <cstring>
#include <optional>
#include <pulse/pulseaudio.h>

// Everything one recording owns: the loop and its thread, the context, the record stream, the
// connect deadline and the two handlers. Every libpulse callback gets a raw pointer to this
// object, so it must keep one address while the loop runs; start() builds it with make_unique and
// only ever moves the pointer.
struct SystemAudio::Connection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Set only while connecting. The timer callback clears it when it fires, and connectLocked
    // frees and clears it once the stream is ready, so it is freed at most once.
    pa_time_event* deadline = nullptr;
    ChunkHandler onChunk;
    FailureHandler onFailure;
    bool timedOut = false;
    bool running = false; // reading, and failures go to onFailure
    // Keeps onFailure to a single call when the context and the stream both go bad.
    bool failureReported = false;

    ~Connection() {
        // No loop was created, so there is nothing to tear down.
        if (loop == nullptr) {
            return;
        }
        // The lock keeps the loop thread out of every callback while the callbacks are removed, so
        // none of them touches this object once it is gone.
        pa_threaded_mainloop_lock(loop);
        running = false;
        if (deadline != nullptr) {
            pa_threaded_mainloop_get_api(loop)->time_free(deadline);
        }
        if (stream != nullptr) {
            // Callbacks are cleared before disconnecting, so the state changes that disconnect
            // causes do not call back into this object.
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_unlock(loop);
        // Stopping waits for the loop thread, so it comes after the lock is released.
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // Runs on the loop's thread.
    void reportFailure(const QString& description) {
        if (running && !failureReported) {
            failureReported = true;
            if (onFailure) {
                onFailure(Failure{description});
            }
        }
    }

    // Runs on the loop's thread: hands every readable fragment on with the moment it was played.
    void read() {
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0) {
            // A fragment of zero bytes means nothing is left to peek.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            Chunk chunk;
            const std::size_t count = bytes / sizeof(float);
            if (data != nullptr) {
                chunk.samples.resize(count);
                std::memcpy(chunk.samples.data(), data, count * sizeof(float));
            } else {
                // A null pointer with a size is a gap the server reports; it still has to be
                // dropped below.
                chunk.samples.assign(count, 0.0f); // a hole in the stream: silence
            }
            // Every successful peek needs a drop, holes included; without it the next peek returns
            // the same fragment and the loop never ends.
            pa_stream_drop(stream);
            // The newest sample was played `latency` ago; the chunk ends there.
            pa_usec_t latency = 0;
            int negative = 0;
            // An error or a negative latency counts as zero, so the chunk is never placed later
            // than now.
            if (pa_stream_get_latency(stream, &latency, &negative) < 0 || negative != 0) {
                latency = 0;
            }
            // Frames over the rate give the chunk's length: if 960 floats arrive with 2 channels
            // at 48000 Hz, that is 480 frames, or 10000 µs.
            const auto length =
                std::chrono::microseconds(std::int64_t(count / channels) * 1000000 / sampleRate);
            // The chunk's time is when its first sample was played: now, less the latency to its
            // last sample, less its own length.
            chunk.time =
                std::chrono::steady_clock::now() - std::chrono::microseconds(latency) - length;
            // Chunks that arrive before running is set, or after the destructor clears it, are
            // dropped.
            if (running && onChunk && !chunk.samples.empty()) {
                onChunk(std::move(chunk));
            }
        }
    }

    // Waits, with the lock held, until `done` holds or the time-out event fires.
    template <typename Done> bool waitFor(Done done) {
        // done is checked before timedOut, so a state reached just as the deadline fires still
        // counts as success. The wait releases the lock while it sleeps and takes it back when a
        // callback signals.
        while (!done()) {
            if (timedOut) {
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
        return true;
    }
};

namespace {

// Turns a libpulse error code into a message for the user; any code not listed falls back to
// libpulse's own text.
QString describe(int error) {
    switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
        return QStringLiteral("No sound server is running (PulseAudio or PipeWire).");
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
        return QStringLiteral("The sound server refused the connection.");
    case PA_ERR_NOENTITY:
        return QStringLiteral("The sound server has no output whose sound could be recorded.");
    default:
        return QStringLiteral("The sound server failed: %1.")
            .arg(QString::fromUtf8(pa_strerror(error)));
    }
}

// Ready, or any failed state, ends the wait; the connecting states keep it going.
bool finalState(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool finalState(pa_stream_state_t state) {
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

} // namespace

SystemAudio::SystemAudio(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

SystemAudio::~SystemAudio() = default;

namespace {

// Connects the context and the record stream, with the loop's lock held. Nothing on success.
std::optional<SystemAudio::Failure> connectLocked(SystemAudio::Connection& c,
                                                  std::chrono::milliseconds timeout) {
    using Failure = SystemAudio::Failure;
    // The time-out is shown in seconds, so 3000 ms reads as 3.
    const QString timedOut = QStringLiteral("The sound server did not answer within %1 seconds.")
                                 .arg(double(timeout.count()) / 1000.0);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Pictavo");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "pictavo");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "pictavo");
    c.context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(c.loop), "Pictavo", properties);
    pa_proplist_free(properties);
    if (c.context == nullptr) {
        return Failure{QStringLiteral("Could not start the sound server connection.")};
    }
    // Every state change signals the loop, so waitFor checks its condition again.
    pa_context_set_state_callback(
        c.context,
        [](pa_context* context, void* self) {
            auto* connection = static_cast<SystemAudio::Connection*>(self);
            // reportFailure does nothing until running is set, so a failure while connecting is
            // returned by connectLocked instead.
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
                connection->reportFailure(
                    QStringLiteral("The sound server went away while recording."));
            }
            pa_threaded_mainloop_signal(connection->loop, 0);
        },
        &c);
    // One deadline covers both the context and the stream; libpulse counts in microseconds, so
    // 3000 ms becomes 3000000 µs after the current time.
    c.deadline = pa_context_rttime_new(
        c.context, pa_rtclock_now() + pa_usec_t(timeout.count()) * 1000,
        [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self) {
            auto* connection = static_cast<SystemAudio::Connection*>(self);
            connection->timedOut = true;
            // Cleared before the event is freed, so neither the destructor nor connectLocked frees
            // it again.
            connection->deadline = nullptr;
            api->time_free(event);
            pa_threaded_mainloop_signal(connection->loop, 0);
        },
        &c);

    // With NOAUTOSPAWN, no sound server is started when none is running; the connection simply
    // fails.
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return Failure{describe(pa_context_errno(c.context))};
    }
    if (!c.waitFor([&] { return finalState(pa_context_get_state(c.context)); })) {
        return Failure{timedOut};
    }
    // finalState also stops the wait on failure, so the state is checked again here.
    if (pa_context_get_state(c.context) != PA_CONTEXT_READY) {
        return Failure{describe(pa_context_errno(c.context))};
    }

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = SystemAudio::sampleRate;
    spec.channels = SystemAudio::channels;
    pa_channel_map map{};
    pa_channel_map_init_stereo(&map);
    c.stream = pa_stream_new(c.context, "System audio", &spec, &map);
    if (c.stream == nullptr) {
        return Failure{describe(pa_context_errno(c.context))};
    }
    pa_stream_set_state_callback(
        c.stream,
        [](pa_stream* stream, void* self) {
            auto* connection = static_cast<SystemAudio::Connection*>(self);
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
                connection->reportFailure(
                    QStringLiteral("The sound server stopped the system audio."));
            }
            pa_threaded_mainloop_signal(connection->loop, 0);
        },
        &c);
    pa_stream_set_read_callback(
        c.stream,
        [](pa_stream*, std::size_t, void* self) {
            static_cast<SystemAudio::Connection*>(self)->read();
        },
        &c);
    // Small fragments: sound arrives every 20 ms instead of in large, late chunks.
    pa_buffer_attr buffer{};
    // The value -1 leaves each of these sizes to the server.
    buffer.maxlength = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(pa_usec_to_bytes(20000, &spec));
    buffer.tlength = buffer.prebuf = buffer.minreq = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE);
    // The default monitor source records what the default output is playing.
    if (pa_stream_connect_record(c.stream, "@DEFAULT_MONITOR@", &buffer, flags) < 0) {
        return Failure{describe(pa_context_errno(c.context))};
    }
    if (!c.waitFor([&] { return finalState(pa_stream_get_state(c.stream)); })) {
        return Failure{timedOut};
    }
    if (pa_stream_get_state(c.stream) != PA_STREAM_READY) {
        return Failure{describe(pa_context_errno(c.context))};
    }
    // Once the stream is ready the deadline is freed, so it cannot fire during recording and set
    // timedOut.
    if (c.deadline != nullptr) {
        pa_threaded_mainloop_get_api(c.loop)->time_free(c.deadline);
        c.deadline = nullptr;
    }
    // Set while the lock is held, so read callbacks hand chunks on only after the connection is
    // complete.
    c.running = true;
    return std::nullopt;
}

} // namespace

std::variant<std::unique_ptr<SystemAudio>, SystemAudio::Failure>
SystemAudio::start(ChunkHandler onChunk, FailureHandler onFailure,
                   std::chrono::milliseconds timeout) {
    auto connection = std::make_unique<Connection>();
    connection->onChunk = std::move(onChunk);
    connection->onFailure = std::move(onFailure);
    connection->loop = pa_threaded_mainloop_new();
    if (connection->loop == nullptr || pa_threaded_mainloop_start(connection->loop) < 0) {
        return Failure{QStringLiteral("Could not start the sound server connection.")};
    }
    // connectLocked needs the lock for all of its calls and for its waits.
    pa_threaded_mainloop_lock(connection->loop);
    const std::optional<Failure> failure = connectLocked(*connection, timeout);
    pa_threaded_mainloop_unlock(connection->loop);
    if (failure) {
        return *failure; // the connection is taken down as it goes
    }
    return std::unique_ptr<SystemAudio>(new SystemAudio(std::move(connection)));
}
