/*
 * Checks PortalGlobalShortcuts against a Python portal script that runs on a private session bus,
 * which is registered as a global test environment. FakePortal starts the script in a given mode
 * and speaks a line protocol with it. It reads lines such as "ready", "bound …" and "pressed" from
 * the script's output, and writes "press …" commands to its input. The fixture's bind() registers
 * two shortcuts and runs the event loop until the answer callback fires. The tests check three
 * things: bound shortcuts are announced in order, presses reach the handler only for this session,
 * and an absent or refusing portal yields a Problem whose unsupported flag tells the two apart.
 */
#include "platform/PortalGlobalShortcuts.h"

#include "support/EventLoop.h"
#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// gtest takes ownership of the environment; the pointer is kept only so the registration runs
// during static initialisation, before any test.
[[maybe_unused]] testing::Environment* const bus =
    testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// The stand-in portal on the private bus, in one of its moods.
class FakePortal {
public:
    // The mode is passed straight to the script as its argument; these tests use "accept",
    // "absent" and "refuse".
    explicit FakePortal(const char* mode) {
        process_.start("/usr/bin/python3",
                       {QStringLiteral(PICTAVO_TEST_SOURCE "/platform/fake-shortcuts-portal.py"),
                        QString::fromLatin1(mode)});
    }
    // Closing the input signals end of commands; a script still running after 5 s is killed and
    // reaped, so no process outlives the test.
    ~FakePortal() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Tests assert this before creating PortalGlobalShortcuts, so binding never starts before the
    // script is serving.
    bool ready() { return nextLine() == "ready"; }
    QByteArray nextLine() {
        // Waits at most 10 s for a complete line; on a timeout, whatever is buffered (possibly
        // nothing) is returned, so the test fails on a mismatched line instead of hanging.
        runEventLoopUntil([&] { return process_.canReadLine(); }, 10000);
        return process_.readLine().trimmed();
    }
    // The line is a shortcut id, optionally followed by a session path. Waiting for "pressed"
    // keeps presses in the order they are sent.
    void press(const QByteArray& line) {
        process_.write("press " + line + "\n");
        EXPECT_EQ(nextLine(), "pressed");
    }

private:
    QProcess process_;
};

class PortalHotKeys : public testing::Test {
protected:
    void SetUp() override {
        if (PrivateSessionBus::address().isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        if (QProcess::execute("/usr/bin/python3", {"-c", "import dbus, gi"}) != 0) {
            GTEST_SKIP() << "python3-dbus or python3-gi is not installed";
        }
    }

    // The answer may come later from the event loop, so the loop runs up to 10 s; nullopt means
    // success, or a timeout that EXPECT_TRUE has already reported.
    std::optional<PortalGlobalShortcuts::Problem> bind(PortalGlobalShortcuts& shortcuts) {
        bool answered = false;
        std::optional<PortalGlobalShortcuts::Problem> problem;
        shortcuts.bind({{"capture-area", "Capture an area", "CTRL+SHIFT+2"},
                        {"record-video", "Start or stop a screen recording", "CTRL+ALT+R"}},
                       [&](std::optional<PortalGlobalShortcuts::Problem> p) {
                           answered = true;
                           problem = std::move(p);
                       });
        EXPECT_TRUE(runEventLoopUntil([&] { return answered; }, 10000));
        return problem;
    }
};

} // namespace

TEST_F(PortalHotKeys, boundKeysReachTheirCommandsAndOnlyFromOurSession) {
    FakePortal portal("accept");
    ASSERT_TRUE(portal.ready());
    QStringList pressed;
    PortalGlobalShortcuts shortcuts([&](const QString& id) { pressed << id; });
    const auto problem = bind(shortcuts);
    ASSERT_FALSE(problem.has_value()) << problem->description.toStdString();
    EXPECT_EQ(portal.nextLine(), "bound capture-area CTRL+SHIFT+2 Capture an area");
    EXPECT_EQ(portal.nextLine(), "bound record-video CTRL+ALT+R Start or stop a screen recording");

    portal.press("record-video");
    // This press names a different session, so it must not reach the handler; the wait for two
    // presses and the exact list below prove it was dropped.
    portal.press("capture-area /org/freedesktop/portal/desktop/session/someone/else");
    portal.press("capture-area");
    EXPECT_TRUE(runEventLoopUntil([&] { return pressed.size() >= 2; }, 5000));
    EXPECT_EQ(pressed, QStringList({"record-video", "capture-area"}));
}

TEST_F(PortalHotKeys, aDesktopWithoutThePortalOrThatRefusesSaysSo) {
    {
        // The inner scope destroys this script before the "refuse" one starts on the same bus.
        FakePortal portal("absent");
        ASSERT_TRUE(portal.ready());
        PortalGlobalShortcuts shortcuts([](const QString&) {});
        const auto problem = bind(shortcuts);
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->unsupported);
    }
    FakePortal portal("refuse");
    ASSERT_TRUE(portal.ready());
    PortalGlobalShortcuts shortcuts([](const QString&) {});
    const auto problem = bind(shortcuts);
    ASSERT_TRUE(problem.has_value());
    EXPECT_FALSE(problem->unsupported);
    EXPECT_EQ(problem->description, "The desktop did not give Pictavo its hot keys.");
}
