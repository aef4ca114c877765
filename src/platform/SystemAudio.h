#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

// The sound the desktop is playing (the monitor of its default output), as it plays: the "system
// audio" of a screen recording. Speaks PulseAudio's protocol, so PipeWire's pulse server too.
class SystemAudio {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    struct Chunk {
        std::vector<float> samples;                 // interleaved, `channels` per frame, -1 … 1
        std::chrono::steady_clock::time_point time; // when its first sample was played
    };
    // A failure carries a clear English description of what went wrong.
    struct Failure {
        QString description;
    };
    // Both run on the audio thread; `onFailure` at most once, when the server goes away.
    using ChunkHandler = std::function<void(Chunk)>;
    using FailureHandler = std::function<void(const Failure&)>;

    // Connects to the sound server and starts reading. Gives up after `timeout` when there is no
    // server, or one that refuses or does not answer; never starts a server. Blocks the calling
    // thread until then: call it from a background task.
    static std::variant<std::unique_ptr<SystemAudio>, Failure>
    start(ChunkHandler onChunk, FailureHandler onFailure,
          std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Stops reading; no handler runs once it has returned.
    ~SystemAudio();
    SystemAudio(const SystemAudio&) = delete;
    SystemAudio& operator=(const SystemAudio&) = delete;

    struct Connection;

private:
    explicit SystemAudio(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};
