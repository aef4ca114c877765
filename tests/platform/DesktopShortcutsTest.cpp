/*
 * Runs DesktopShortcuts against GNOME's media-keys settings schema by calling the gsettings
 * command. SetUp selects the keyfile backend and uses a TempHome, and every gsettings child
 * inherits that environment, so all of them read and write the same key file. The tests check the
 * custom-keybindings list and each binding's name, key and command. They also check that a
 * repeated add adds nothing, that a key the user already bound is skipped and the user's binding
 * kept, and that a non-GNOME desktop is refused.
 */
#include "platform/DesktopShortcuts.h"

#include "support/TempHome.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Schema whose custom-keybindings key lists the paths of all custom bindings.
const QString kList = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// Schema and path of one custom binding; %1 is replaced by the binding's id.
const QString kOne =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
                   "/org/gnome/settings-daemon/plugins/media-keys/"
                   "custom-keybindings/%1/");

// Waits up to 10 s and returns the trimmed standard output. The exit code is ignored, so a failed
// call shows up as an empty or unexpected value in the assertion that uses it.
QString gsettings(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// GNOME's real settings schemas, kept in a key file of a temporary home that the gsettings
// processes share.
class GnomeShortcuts : public testing::Test {
protected:
    void SetUp() override {
        // Set with qputenv before any gsettings child starts, so every child inherits it.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        // A colon-separated desktop list that names GNOME second.
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        QProcess probe;
        probe.start(QStringLiteral("gsettings"), {QStringLiteral("list-keys"), kList});
        // A probe that fails to finish within 10 s or exits non-zero counts as a missing schema,
        // and every test of the fixture is skipped.
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
            GTEST_SKIP() << "GNOME's media-keys settings schema is not installed";
        }
    }
    void TearDown() override {
        // Cleared so later tests in the same process do not inherit these values.
        qunsetenv("GSETTINGS_BACKEND");
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // Two bindings: id, shown name, argument list and accelerator.
    static std::vector<DesktopShortcuts::Binding> pictavo(const QString& program) {
        return {{"pictavo-capture-area",
                 "Pictavo: capture an area",
                 {program, "--capture-area"},
                 "<Ctrl><Shift>2"},
                {"pictavo-record-video",
                 "Pictavo: record the screen",
                 {program, "--record-video"},
                 "<Ctrl><Alt>r"}};
    }

    TempHome home_;
};

} // namespace

TEST_F(GnomeShortcuts, addsEachBindingOnceWithTheCommandQuotedForTheDesktop) {
    EXPECT_TRUE(DesktopShortcuts::canAdd());
    // The program path contains a space and a single quote, so the command needs shell quoting.
    const QString program = home_.path() + "/my apps/pic'tavo";
    auto added = DesktopShortcuts::add(pictavo(program));
    ASSERT_TRUE(std::holds_alternative<int>(added)) << std::get<QString>(added).toStdString();
    // add returns either the number of bindings it added or an error text.
    EXPECT_EQ(std::get<int>(added), 2);
    EXPECT_EQ(gsettings({"get", kList, "custom-keybindings"}),
              "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
              "pictavo-capture-area/', '/org/gnome/settings-daemon/plugins/media-keys/"
              "custom-keybindings/pictavo-record-video/']");
    // The command is expected as shell words: the quote in the path becomes '\'' inside single
    // quotes. GVariant then prints the whole value in double quotes and doubles the backslash,
    // which appears as four backslashes in the C++ literal.
    const QString one = kOne.arg("pictavo-capture-area");
    EXPECT_EQ(gsettings({"get", one, "binding"}), "'<Ctrl><Shift>2'");
    EXPECT_EQ(gsettings({"get", one, "name"}), "'Pictavo: capture an area'");
    // Shell words for the desktop, then a GVariant string around them.
    EXPECT_EQ(gsettings({"get", one, "command"}),
              "\"'" + home_.path() + "/my apps/pic'\\\\''tavo' --capture-area\"");

    // Asked again: nothing is added twice.
    added = DesktopShortcuts::add(pictavo(program));
    ASSERT_TRUE(std::holds_alternative<int>(added));
    // The same bindings a second time: add reports 0.
    EXPECT_EQ(std::get<int>(added), 0);
}

TEST_F(GnomeShortcuts, keysTheUserBoundAlreadyAreLeftAlone) {
    // A user binding on <Ctrl><Alt>R. Pictavo's record binding uses <Ctrl><Alt>r, which differs
    // only in letter case, yet it is expected not to be added.
    const QString mine = kOne.arg("custom0");
    gsettings({"set", mine, "name", "'Terminal'"});
    gsettings({"set", mine, "command", "'gnome-terminal'"});
    gsettings({"set", mine, "binding", "'<Ctrl><Alt>R'"});
    gsettings({"set", kList, "custom-keybindings",
               "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']"});
    const auto added = DesktopShortcuts::add(pictavo("/usr/bin/pictavo"));
    ASSERT_TRUE(std::holds_alternative<int>(added));
    // Only the capture binding is added, and it is appended after custom0 in the list.
    EXPECT_EQ(std::get<int>(added), 1);
    EXPECT_EQ(gsettings({"get", kList, "custom-keybindings"}),
              "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', "
              "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
              "pictavo-capture-area/']");
    // The user's own command is unchanged.
    EXPECT_EQ(gsettings({"get", mine, "command"}), "'gnome-terminal'");
    // A path with no spaces or quotes is expected to appear unquoted.
    EXPECT_EQ(gsettings({"get", kOne.arg("pictavo-capture-area"), "command"}),
              "'/usr/bin/pictavo --capture-area'");
}

TEST_F(GnomeShortcuts, otherDesktopsAreNotOffered) {
    // Overrides the value from SetUp; TearDown clears it afterwards.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_FALSE(DesktopShortcuts::canAdd());
}
