// The system audio read from a real PulseAudio server of the test's own.
#include "platform/SystemAudio.h"

#include "support/EventLoop.h"
#include "support/PrivatePulseServer.h"

#include <QLocalServer>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Gathers what the audio thread hands over.
struct Heard {
    // Guards both vectors, because the handlers append from the audio thread while the test reads
    // them from this one.
    std::mutex mutex;
    std::vector<SystemAudio::Chunk> chunks;
    std::vector<QString> failures;

    // The handlers capture this, so the Heard must outlive the SystemAudio that calls them.
    SystemAudio::ChunkHandler chunkHandler() {
        return [this](SystemAudio::Chunk chunk) {
            std::lock_guard lock(mutex);
            chunks.push_back(std::move(chunk));
        };
    }
    SystemAudio::FailureHandler failureHandler() {
        return [this](const SystemAudio::Failure& failure) {
            std::lock_guard lock(mutex);
            failures.push_back(failure.description);
        };
    }
    // The largest absolute sample over every chunk so far, taken under the lock; runEventLoopUntil
    // polls it.
    float loudest() {
        std::lock_guard lock(mutex);
        float peak = 0;
        for (const auto& chunk : chunks) {
            for (float s : chunk.samples) {
                peak = std::max(peak, std::abs(s));
            }
        }
        return peak;
    }
};

} // namespace

TEST(SystemAudio, hearsWhatThePlaybackSinkPlaysWithTimesOfPlaying) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.start()) << "pulseaudio did not start (scripts/setup installs it)";
    Heard heard;
    const auto before = std::chrono::steady_clock::now();
    auto started = SystemAudio::start(heard.chunkHandler(), heard.failureHandler());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SystemAudio>>(started))
        << std::get<SystemAudio::Failure>(started).description.toStdString();
    server.playTone(3);
    EXPECT_TRUE(runEventLoopUntil([&] { return heard.loudest() > 0.4f; }, 15000))
        << "the tone was never heard; loudest " << heard.loudest();
    // Destroying the SystemAudio ends the recording. The lock is then held for all the checks
    // below, so the vector cannot change while it is walked.
    std::get<std::unique_ptr<SystemAudio>>(started).reset();
    std::lock_guard lock(heard.mutex);
    ASSERT_FALSE(heard.chunks.empty());
    for (std::size_t i = 0; i < heard.chunks.size(); ++i) {
        const auto& chunk = heard.chunks[i];
        EXPECT_EQ(chunk.samples.size() % 2, 0u);
        // Chunk times use steady_clock: each must fall between one second before start and now.
        // Each may be at most 20 ms earlier than the chunk before it.
        EXPECT_GT(chunk.time, before - std::chrono::seconds(1));
        EXPECT_LT(chunk.time, std::chrono::steady_clock::now());
        if (i > 0) {
            EXPECT_GE(chunk.time, heard.chunks[i - 1].time - std::chrono::milliseconds(20))
                << "chunks come in the order they were played";
        }
    }
    EXPECT_TRUE(heard.failures.empty());
}

TEST(SystemAudio, noServerIsAClearFailureAtOnce) {
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // The socket path lies in an empty temporary folder, so nothing listens there.
    qputenv("PULSE_SERVER", ("unix:" + dir.filePath("none")).toUtf8());
    Heard heard;
    auto started = SystemAudio::start(heard.chunkHandler(), heard.failureHandler());
    // The variable is restored straight after start, before any assertion can end the test early.
    qputenv("PULSE_SERVER", previous);
    ASSERT_TRUE(std::holds_alternative<SystemAudio::Failure>(started));
    EXPECT_EQ(std::get<SystemAudio::Failure>(started).description,
              "No sound server is running (PulseAudio or PipeWire).");
}

TEST(SystemAudio, aServerThatNeverAnswersGivesUpAfterTheTimeOut) {
    QTemporaryDir dir;
    QLocalServer silent; // accepts the connection and says nothing
    ASSERT_TRUE(silent.listen(dir.filePath("native")));
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", ("unix:" + dir.filePath("native")).toUtf8());
    Heard heard;
    std::atomic<bool> done{false};
    std::variant<std::unique_ptr<SystemAudio>, SystemAudio::Failure> started;
    // start runs on its own thread so that this thread stays free to run the event loop the silent
    // server lives on; done tells the loop when to stop, and join follows.
    std::thread starter([&] {
        started = SystemAudio::start(heard.chunkHandler(), heard.failureHandler(),
                                     std::chrono::milliseconds(500));
        done = true;
    });
    // The server side runs on this thread's event loop.
    EXPECT_TRUE(runEventLoopUntil([&] { return done.load(); }, 10000));
    starter.join();
    qputenv("PULSE_SERVER", previous);
    ASSERT_TRUE(std::holds_alternative<SystemAudio::Failure>(started));
    // The 500 ms timeout passed to start appears in the message as 0.5 seconds.
    EXPECT_EQ(std::get<SystemAudio::Failure>(started).description,
              "The sound server did not answer within 0.5 seconds.");
}

TEST(SystemAudio, theServerGoingAwayIsReportedOnce) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.start()) << "pulseaudio did not start (scripts/setup installs it)";
    Heard heard;
    auto started = SystemAudio::start(heard.chunkHandler(), heard.failureHandler());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SystemAudio>>(started));
    server.stop();
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            std::lock_guard lock(heard.mutex);
            return !heard.failures.empty();
        },
        10000));
    // After the first report, the loop runs another 200 ms so that a second report would have time
    // to arrive before the count is checked.
    runEventLoopUntil([] { return false; }, 200);
    std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures.front(), "The sound server went away while recording.");
}
