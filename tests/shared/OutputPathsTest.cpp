/*
 * Checks how saved files are named and where they go: the timestamp text, the save folder under
 * the user's pictures folder, and the numbered names built from both. Each folder test runs inside
 * a TempHome, so every expected path is built from `home.path()` and the user's real folders are
 * not touched.
 */
#include "shared/OutputPaths.h"

#include "platform/NewFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

TEST(OutputPaths, timestampIsTwentyTwoCharactersWithAsciiDigitsAndA24HourClock) {
    // Whatever the user's locale: the formatter is pinned to C.
    const QLocale previous;
    // The Egyptian Arabic locale writes digits and times differently from C, so these checks only
    // pass if the formatter ignores the default locale.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime evening(QDate(2026, 12, 5), QTime(21, 30, 0));
    const QDateTime morning(QDate(2026, 12, 5), QTime(9, 7, 3));
    EXPECT_EQ(OutputPaths::timestamp(evening), QStringLiteral("2026-12-05 at 21.30.00"));
    EXPECT_EQ(OutputPaths::timestamp(morning), QStringLiteral("2026-12-05 at 09.07.03"));
    // This is taken before the old locale is restored, so the current-time stamp is also formatted
    // under the foreign default.
    const QString now = OutputPaths::timestamp();
    QLocale::setDefault(previous);
    // 22 characters is the 10-character date, plus " at ", plus the 8-character time, for example
    // "2026-12-05 at 21.30.00".
    EXPECT_EQ(now.size(), 22);
    EXPECT_TRUE(
        QRegularExpression(R"(^\d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d$)").match(now).hasMatch())
        << now.toStdString();
}

TEST(OutputPaths, saveFolderIsPicturesPictavoAndIsCreated) {
    TempHome home;
    const QString folder = OutputPaths::saveDirectory();
    EXPECT_EQ(folder, home.path() + "/Pictures/Pictavo");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A second read leaves the existing folder and its files alone.
    QFile keep(folder + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    EXPECT_EQ(OutputPaths::saveDirectory(), folder);
    EXPECT_TRUE(QFile::exists(folder + "/keep.txt"));
}

TEST(OutputPaths, saveFolderFollowsTheXdgPicturesSetting) {
    TempHome home;
    QDir().mkpath(home.path() + "/.config");
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // `$HOME` here is expanded against the temporary home, so the expected folder sits under
    // `home.path()`.
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dirs.close();
    EXPECT_EQ(OutputPaths::saveDirectory(), home.path() + "/Bilder/Pictavo");
}

TEST(OutputPaths, blockedSaveFolderIsStillReturnedAndWritesThenFail) {
    TempHome home;
    QDir().mkpath(home.path() + "/Pictures");
    // An empty plain file takes the folder's name, so the folder cannot be created.
    QFile blocker(home.path() + "/Pictures/Pictavo");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(OutputPaths::saveDirectory(), home.path() + "/Pictures/Pictavo");
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
    // The write fails because the save folder path is a file, and `std::nullopt` is the failure
    // answer.
    EXPECT_EQ(NewFile::write("png bytes", OutputPaths::newFileNames("Screenshot", "png")),
              std::nullopt);
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
    EXPECT_EQ(blocker.size(), 0) << "the file in the way is left as it was";
}

TEST(OutputPaths, newFileNamesCountUpAfterTheTimestamp) {
    TempHome home;
    const auto names = OutputPaths::newFileNames("Recording", "gif");
    const QFileInfo first(names(1));
    EXPECT_EQ(first.path(), home.path() + "/Pictures/Pictavo");
    const QRegularExpressionMatch match =
        QRegularExpression(R"(^Recording (\d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d)\.gif$)")
            .match(first.fileName());
    ASSERT_TRUE(match.hasMatch()) << first.fileName().toStdString();
    const QString stamp = match.captured(1);
    // The stamp is fixed once per `newFileNames` call. Number 1 has no suffix, and from 2 on "
    // (n)" goes before the extension.
    EXPECT_EQ(QFileInfo(names(2)).fileName(), "Recording " + stamp + " (2).gif");
    EXPECT_EQ(QFileInfo(names(12)).fileName(), "Recording " + stamp + " (12).gif");
    EXPECT_EQ(OutputPaths::fileName("Screenshot", "2026-03-05 at 14.03.07", "png", 1),
              "Screenshot 2026-03-05 at 14.03.07.png");
}
