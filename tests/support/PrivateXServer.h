#pragma once

#include <QProcess>
#include <QString>

// An X server of a test's own (Xvfb, no window manager), started and stopped by its PID, for
// tests that need to take a server away from a program.
class PrivateXServer {
public:
    ~PrivateXServer() { stop(); }

    // Starts the server; false when it did not come up. The server picks a free display number
    // and writes it to its standard output (-displayfd 1).
    bool start(const QString& size = QStringLiteral("1920x1080")) {
        process_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", size + "x24",
                                                "-nolisten", "tcp", "-noreset"});
        if (!process_.waitForStarted(5000)) {
            return false;
        }
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        const QByteArray number = process_.readLine().trimmed();
        display_ = number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
        return !display_.isEmpty();
    }

    // Takes the server away at once, as a crash or the end of a session does.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    const QString& display() const { return display_; }

    // Runs a client program (xdotool, xwininfo …) on this server and returns what it printed.
    QByteArray run(const QString& program, const QStringList& arguments) const {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        client.setProcessEnvironment(environment);
        client.start(program, arguments);
        if (!client.waitForFinished(20000)) {
            client.kill();
            client.waitForFinished();
            return {};
        }
        return client.readAllStandardOutput();
    }

private:
    QProcess process_;
    QString display_;
};
