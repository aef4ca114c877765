/*
 * Tests the autostart desktop entry: the bytes entryFor builds from a program path, where
 * entryPath puts the file, and how enable and disable write and remove it. entryFor returns
 * nullopt when the path cannot be made into an entry. enable and disable return nullopt on success
 * and an error message otherwise. When desktop-file-validate is installed, each generated entry is
 * also checked by that reader, and it must print nothing.
 */
#include "platform/Autostart.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// exec is compared with the whole text after "Exec=" on one line of the entry.
struct ExecCase {
    const char* name;
    QString program;
    QString exec; // the Exec line the entry must hold; empty when no entry can be made
    friend void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }
};

class AutostartExec : public testing::TestWithParam<ExecCase> {};

} // namespace

// The desktop entry rules: a path with reserved characters is quoted, `"`, `` ` ``, `$` and `\`
// escaped inside the quotes, `%` doubled, and every backslash doubled again for the string value.
TEST_P(AutostartExec, quotesTheProgramAsDesktopEntriesRequire) {
    const std::optional<QByteArray> entry = Autostart::entryFor(GetParam().program);
    // An empty expected Exec marks a path for which entryFor must refuse.
    if (GetParam().exec.isEmpty()) {
        EXPECT_FALSE(entry.has_value());
        return;
    }
    ASSERT_TRUE(entry.has_value());
    // Splitting on line breaks makes the match an exact, whole Exec line rather than a substring.
    EXPECT_TRUE(QString::fromUtf8(*entry).split('\n').contains("Exec=" + GetParam().exec))
        << entry->constData();

    // desktop-file-validate is the reference reader.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // Without the validator only the Exec line check runs, and the test passes on it alone.
    if (validator.isEmpty()) {
        return;
    }
    TempHome home;
    QFile file(home.path() + "/io.github.pictavo.Pictavo.desktop");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*entry);
    file.close();
    QProcess validate;
    // Merging channels means warnings on stderr also show up in readAll and fail the empty-output
    // check.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {file.fileName()});
    // Waits up to 10000 ms for the validator to finish.
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0);
    EXPECT_EQ(validate.readAll(), QByteArray()) << entry->constData();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExec,
    testing::Values(
        ExecCase{"plain", "/usr/bin/pictavo", "/usr/bin/pictavo"},
        ExecCase{"space", "/home/ada/my apps/pictavo", R"("/home/ada/my apps/pictavo")"},
        ExecCase{"reserved", R"(/opt/a$b\c"d`e/pictavo)", R"("/opt/a\\$b\\\\c\\"d\\`e/pictavo")"},
        ExecCase{"percent", "/opt/100%/pictavo", "/opt/100%%/pictavo"},
        ExecCase{"unicode", "/home/zoë/bin/pictavo", "/home/zoë/bin/pictavo"},
        ExecCase{"lineBreak", "/tmp/a\nExec=rm/pictavo", ""},
        ExecCase{"relative", "bin/pictavo", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Autostart, entryFollowsXdgConfigHomeAndFallsBackToTheHomeConfigFolder) {
    // Without a usable XDG_CONFIG_HOME the entry goes under .config in the temporary home.
    TempHome home;
    EXPECT_EQ(Autostart::entryPath(),
              home.path() + "/.config/autostart/io.github.pictavo.Pictavo.desktop");
    qputenv("XDG_CONFIG_HOME", "relative/config"); // ignored, as the base directory rules say
    EXPECT_EQ(Autostart::entryPath(),
              home.path() + "/.config/autostart/io.github.pictavo.Pictavo.desktop");
    // An absolute XDG_CONFIG_HOME is used as the base in place of .config.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/elsewhere").toUtf8());
    EXPECT_EQ(Autostart::entryPath(),
              home.path() + "/elsewhere/autostart/io.github.pictavo.Pictavo.desktop");
}

TEST(Autostart, onReplacesAnOldEntryAndOffRemovesItOnce) {
    TempHome home;
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config/autostart"));
    // An existing entry with a different Exec line, which enable must overwrite.
    QFile old(Autostart::entryPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Desktop Entry]\nExec=/old/pictavo\n");
    old.close();

    EXPECT_EQ(Autostart::enable("/usr/bin/pictavo"), std::nullopt);
    QFile written(Autostart::entryPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file on disk matches entryFor's bytes exactly, so nothing from the old entry survives.
    EXPECT_EQ(written.readAll(), *Autostart::entryFor("/usr/bin/pictavo"));
    // QDir::Hidden is included so that a dot-named temporary file would also be caught.
    EXPECT_EQ(QDir(home.path() + "/.config/autostart").entryList(QDir::Files | QDir::Hidden),
              QStringList{"io.github.pictavo.Pictavo.desktop"}); // no temporary left behind

    EXPECT_EQ(Autostart::disable(), std::nullopt);
    EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
    EXPECT_EQ(Autostart::disable(), std::nullopt); // already off
}

TEST(Autostart, aFolderInTheWayIsAClearErrorAndLosesNothing) {
    TempHome home;
    // The autostart "folder" is a file of the user's: on can't create the entry, and leaves it.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
    QFile blocker(home.path() + "/.config/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("mine");
    blocker.close();
    // Because a plain file sits where the autostart folder should be, enable fails and names that
    // path in its message.
    const std::optional<QString> onError = Autostart::enable("/usr/bin/pictavo");
    ASSERT_TRUE(onError.has_value());
    EXPECT_TRUE(onError->contains(home.path() + "/.config/autostart")) << onError->toStdString();
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), "mine");
    blocker.close();

    // A folder where the entry should be: off refuses to touch it.
    ASSERT_TRUE(blocker.remove());
    // A folder at the entry's own path, holding a child, so that removing it would lose something.
    ASSERT_TRUE(QDir().mkpath(Autostart::entryPath() + "/kept"));
    const std::optional<QString> offError = Autostart::disable();
    ASSERT_TRUE(offError.has_value());
    // The error says a folder is in the way, and the kept child is still there afterwards.
    EXPECT_TRUE(offError->contains("folder")) << offError->toStdString();
    EXPECT_TRUE(QDir(Autostart::entryPath() + "/kept").exists());
}
