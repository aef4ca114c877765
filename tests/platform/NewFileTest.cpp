// New files never replace an existing one, even when many are written at the same moment.
#include "platform/NewFile.h"

#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

NewFile::Names namesIn(const QTemporaryDir& dir) {
    const QString folder = dir.path();
    return [folder](int attempt) {
        return folder +
               (attempt == 1 ? QString("/Shot.png") : QString("/Shot (%1).png").arg(attempt));
    };
}

} // namespace

TEST(NewFile, takesTheFirstFreeNameAndLeavesOthersAlone) {
    QTemporaryDir dir;
    EXPECT_EQ(NewFile::write("first", namesIn(dir)), dir.filePath("Shot.png"));
    EXPECT_EQ(NewFile::write("second", namesIn(dir)), dir.filePath("Shot (2).png"));
    QFile::remove(dir.filePath("Shot.png"));
    EXPECT_EQ(NewFile::write("third", namesIn(dir)), dir.filePath("Shot.png"));
    EXPECT_EQ(contents(dir.filePath("Shot.png")), "third");
    EXPECT_EQ(contents(dir.filePath("Shot (2).png")), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left over";
}

TEST(NewFile, getsTheModeOfAnyNewFileOfTheUser) {
    QTemporaryDir dir;
    const mode_t previous = ::umask(022);
    const auto path = NewFile::write("x", namesIn(dir));
    ::umask(previous);
    ASSERT_TRUE(path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(NewFile, manyWritersAtOnceEachKeepTheirOwnFile) {
    QTemporaryDir dir;
    std::mutex mutex;
    std::set<QString> paths;
    Dispatch::concurrentlyFor(40, [&](int i) {
        const auto path = NewFile::write(QByteArray::number(i), namesIn(dir));
        std::lock_guard lock(mutex);
        if (path) {
            paths.insert(*path);
        }
    });
    ASSERT_EQ(paths.size(), 40u);
    std::set<QByteArray> seen;
    for (const QString& path : paths) {
        seen.insert(contents(path));
    }
    EXPECT_EQ(seen.size(), 40u) << "every writer's bytes are in a file of their own";
}

TEST(NewFile, failsWithoutAFolderAndLeavesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing");
    const auto path = NewFile::write("x", [folder](int) { return folder + "/Shot.png"; });
    EXPECT_EQ(path, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder));
}
