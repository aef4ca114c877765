// New files never replace an existing one, even when many are written at the same moment.
#include "platform/NewFile.h"

#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one compare the
// same.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Attempt 1 names Shot.png and attempt n above 1 names Shot (n).png; the folder is copied into the
// returned function so it stays valid after this call returns.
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
    // Freeing Shot.png lets the next write take it again, so the search starts from attempt 1 on
    // every call.
    QFile::remove(dir.filePath("Shot.png"));
    EXPECT_EQ(NewFile::write("third", namesIn(dir)), dir.filePath("Shot.png"));
    EXPECT_EQ(contents(dir.filePath("Shot.png")), "third");
    EXPECT_EQ(contents(dir.filePath("Shot (2).png")), "second");
    // Counting hidden entries too means any temporary left over would raise the count above the
    // two shots.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left over";
}

TEST(NewFile, getsTheModeOfAnyNewFileOfTheUser) {
    QTemporaryDir dir;
    // Under umask 022 an ordinary new file gets mode 0644; the old mask is restored before any
    // ASSERT can leave the test early.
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
    // The mutex guards only the shared set; 40 distinct paths and 40 distinct contents show that
    // no two writers claimed the same name or overwrote each other.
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
    // Every attempt names the same path in a folder that does not exist, so the write ends with no
    // path and creates no folder.
    const auto path = NewFile::write("x", [folder](int) { return folder + "/Shot.png"; });
    EXPECT_EQ(path, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Files written in place (a recording) are created empty under the first free name and opened
// for writing; an existing file is never opened, let alone emptied.
TEST(NewFile, createTakesTheFirstFreeNameAndNeverOpensAnExistingFile) {
    QTemporaryDir dir;
    ASSERT_EQ(NewFile::write("earlier", namesIn(dir)), dir.filePath("Shot.png"));
    // create yields either Created, whose descriptor the caller must close, or an int error code;
    // Shot.png is taken, so it lands on Shot (2).png.
    const auto created = NewFile::create(namesIn(dir));
    ASSERT_TRUE(std::holds_alternative<NewFile::Created>(created));
    const auto& file = std::get<NewFile::Created>(created);
    EXPECT_EQ(file.path, dir.filePath("Shot (2).png"));
    ASSERT_EQ(::write(file.fd, "grown", 5), 5);
    ::close(file.fd);
    EXPECT_EQ(contents(dir.filePath("Shot.png")), "earlier");
    EXPECT_EQ(contents(dir.filePath("Shot (2).png")), "grown");
}

TEST(NewFile, manyCreatorsAtOnceEachGetAFileOfTheirOwn) {
    QTemporaryDir dir;
    std::mutex mutex;
    std::set<QString> paths;
    Dispatch::concurrentlyFor(40, [&](int i) {
        const auto created = NewFile::create(namesIn(dir));
        if (const auto* file = std::get_if<NewFile::Created>(&created)) {
            const QByteArray mark = QByteArray::number(i);
            // Each creator marks its file with its own number; a descriptor handed out twice would
            // leave two marks in one file and fewer than 40 distinct contents.
            EXPECT_EQ(::write(file->fd, mark.constData(), std::size_t(mark.size())), mark.size());
            ::close(file->fd);
            std::lock_guard lock(mutex);
            paths.insert(file->path);
        }
    });
    ASSERT_EQ(paths.size(), 40u);
    std::set<QByteArray> seen;
    for (const QString& path : paths) {
        seen.insert(contents(path));
    }
    EXPECT_EQ(seen.size(), 40u) << "no file was opened twice";
}

TEST(NewFile, createSaysWhyItFailed) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing");
    const auto created = NewFile::create([folder](int) { return folder + "/Shot.png"; });
    ASSERT_TRUE(std::holds_alternative<int>(created));
    // The int is an errno value, here ENOENT for the missing folder.
    EXPECT_EQ(std::get<int>(created), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(folder));
}
