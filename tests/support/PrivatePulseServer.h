#pragma once

#include "support/EventLoop.h"

#include <QProcess>
#include <QTemporaryDir>

// A PulseAudio server of a test's own with one null sink as its default output, started and
// stopped by its PID, reached through PULSE_SERVER while the object lives.
class PrivatePulseServer {
public:
    ~PrivatePulseServer() {
        stop();
        qputenv("PULSE_SERVER", previous_);
    }

    bool start() {
        previous_ = qgetenv("PULSE_SERVER");
        const QString socket = dir_.filePath("native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", dir_.path());
        environment.insert("HOME", dir_.path());
        server_.setProcessEnvironment(environment);
        server_.start("pulseaudio",
                      {"--daemonize=no", "--exit-idle-time=-1", "-n", "--log-target=stderr",
                       "--use-pid-file=no", "--system=no",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                       "--load=module-null-sink sink_name=cap", "--load=module-always-sink"});
        if (!server_.waitForStarted(5000)) {
            return false;
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        return runEventLoopUntil([&] { return run("pactl", {"info"}).contains("Server Name"); },
                                 10000) &&
               run("pactl", {"set-default-sink", "cap"}).isEmpty();
    }

    // Takes the server away at once, as a crash or a restart of the sound server does.
    void stop() {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

    // Plays `seconds` of a 440 Hz tone into the default sink (in the background; `player()` holds
    // the process).
    void playTone(double seconds) {
        player_.start("pacat", {"--playback", "--format=float32le", "--rate=48000", "--channels=2",
                                "--latency-msec=20"});
        player_.waitForStarted(5000);
        const int frames = int(seconds * 48000);
        QByteArray pcm(frames * 2 * int(sizeof(float)), Qt::Uninitialized);
        auto* samples = reinterpret_cast<float*>(pcm.data());
        for (int i = 0; i < frames; ++i) {
            samples[2 * i] = samples[2 * i + 1] =
                0.5f * float(std::sin(2 * M_PI * 440 * i / 48000.0));
        }
        player_.write(pcm);
        player_.closeWriteChannel();
    }

    static QByteArray run(const QString& program, const QStringList& arguments) {
        QProcess client;
        client.start(program, arguments);
        client.waitForFinished(5000);
        return client.readAllStandardOutput() + client.readAllStandardError();
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
    QProcess player_;
    QByteArray previous_;
};
