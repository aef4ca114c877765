#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A D-Bus session bus of the test program's own (a dbus-daemon it starts), so that nothing a
// test does reaches the user's desktop and tests can stand in for desktop services on it. Add it
// as a global test environment: Qt connects to the session bus once, at its first use anywhere
// in the process (showing a window is enough), and keeps that connection for good.
class PrivateSessionBus : public testing::Environment {
public:
    // Empty when dbus-daemon is missing.
    static const QString& address() { return address_(); }

    void SetUp() override {
        saved_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
            return;
        }
        daemon_ = std::make_unique<QProcess>();
        daemon_->start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address",
                                       "--address=unix:path=" + dir_.filePath("bus")});
        if (!daemon_->waitForReadyRead(10000)) {
            return;
        }
        address_() = QString::fromUtf8(daemon_->readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_().toUtf8());
    }

    void TearDown() override {
        if (daemon_) {
            daemon_->terminate();
            if (!daemon_->waitForFinished(5000)) {
                daemon_->kill();
                daemon_->waitForFinished();
            }
            daemon_.reset();
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved_);
        address_().clear();
    }

private:
    static QString& address_() {
        static QString address;
        return address;
    }

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> daemon_;
    QByteArray saved_;
};
