/*
 * Tests SmallFile::read, which returns a status and the bytes read under a size cap. The fixture
 * writes files into a QTemporaryDir and makes FIFOs there. The cases cover whole reads with binary
 * bytes and through symlinks, the cap at and just over its limit, /proc files that report size
 * zero, refusal of anything that is not a regular file, and paths that cannot be opened.
 */
#include "platform/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using SmallFile::Status;

class SmallFiles : public testing::Test {
protected:
    // QFile closes when it goes out of scope, so the bytes are on disk before the path is
    // returned.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Opening a FIFO for reading blocks until a writer appears, so this path tests that read
    // refuses without waiting.
    QString fifo() {
        const QString path = dir_.filePath("fifo");
        EXPECT_EQ(QProcess::execute("mkfifo", {path}), 0);
        return path;
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(SmallFiles, readRegularFilesWhole) {
    // The explicit length of 11 keeps the embedded NUL; the plain const char* constructor would
    // stop at it.
    const QByteArray bytes("{\"a\": 1}\0\xff\n", 11);
    const SmallFile::Contents contents = SmallFile::read(write("config.json", bytes), 1024);
    EXPECT_EQ(contents.status, Status::ok);
    EXPECT_EQ(contents.bytes, bytes);

    const SmallFile::Contents empty = SmallFile::read(write("empty", {}), 1024);
    EXPECT_EQ(empty.status, Status::ok);
    EXPECT_TRUE(empty.bytes.isEmpty());

    ASSERT_TRUE(QFile::link(dir_.filePath("config.json"), dir_.filePath("link")));
    EXPECT_EQ(SmallFile::read(dir_.filePath("link"), 1024).bytes, bytes) << "links are followed";
}

TEST_F(SmallFiles, stopAtTheSizeCap) {
    // The cap is inclusive: 4096 bytes under a cap of 4096 are ok, and 4097 are tooLarge with no
    // bytes returned.
    EXPECT_EQ(SmallFile::read(write("exact", QByteArray(4096, 'x')), 4096).status, Status::ok);
    const SmallFile::Contents over = SmallFile::read(write("over", QByteArray(4097, 'x')), 4096);
    EXPECT_EQ(over.status, Status::tooLarge);
    EXPECT_TRUE(over.bytes.isEmpty());
    // Files of /proc say they are empty and then hold more: the cap is kept while reading too.
    const SmallFile::Contents status = SmallFile::read("/proc/self/status", 1 << 20);
    EXPECT_EQ(status.status, Status::ok);
    EXPECT_TRUE(status.bytes.startsWith("Name:")) << status.bytes.left(40).constData();
    // The same file under a cap of 16 bytes must fail, because its contents exceed the cap even
    // though its reported size is zero.
    EXPECT_EQ(SmallFile::read("/proc/self/status", 16).status, Status::tooLarge);
}

TEST_F(SmallFiles, refuseWhatIsNoRegularFileWithoutReadingOrWaiting) {
    ASSERT_TRUE(QFile::link("/dev/zero", dir_.filePath("zero")));
    ASSERT_TRUE(QFile::link("/dev/urandom", dir_.filePath("urandom")));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(dir_.filePath("socket")));
    // Symlinks to devices are followed and still refused. The socket path exists only while the
    // QLocalServer is listening.
    for (const QString& path :
         {dir_.filePath("zero"), dir_.filePath("urandom"), QStringLiteral("/dev/zero"), fifo(),
          dir_.filePath("folder"), dir_.filePath("socket")}) {
        const SmallFile::Contents contents = SmallFile::read(path, 1 << 20);
        EXPECT_EQ(contents.status, Status::notRegularFile) << path.toStdString();
        EXPECT_TRUE(contents.bytes.isEmpty());
    }
}

TEST_F(SmallFiles, reportWhatCannotBeOpened) {
    EXPECT_EQ(SmallFile::read(dir_.filePath("missing"), 1024).status, Status::unreadable);
    // A dangling link counts as unreadable, just like the missing file it points to, not as
    // notRegularFile.
    ASSERT_TRUE(QFile::link(dir_.filePath("missing"), dir_.filePath("dangling")));
    EXPECT_EQ(SmallFile::read(dir_.filePath("dangling"), 1024).status, Status::unreadable);
}
