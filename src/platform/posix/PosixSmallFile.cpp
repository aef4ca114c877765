#include "platform/SmallFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SmallFile {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Contents failed(Status status) {
    return Contents{status, {}};
}

} // namespace

Contents read(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO without a writer returns at once; the descriptor is
    // then checked for what it really is, leaving no gap for the path to change in between.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        struct stat info {};
        // A socket, for one, cannot be opened at all.
        return failed(::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)
                          ? Status::notRegularFile
                          : Status::unreadable);
    }
    const Descriptor file(fd);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return failed(Status::unreadable);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(Status::notRegularFile);
    }
    if (info.st_size > maxBytes) {
        return failed(Status::tooLarge);
    }
    // One byte more than the size: a read that fills it means the file grew.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes) {
                return failed(Status::tooLarge);
            }
            bytes.resize(qsizetype(std::min<qint64>(2 * qint64(got), maxBytes + 1)));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(Status::unreadable);
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (got > maxBytes) {
        return failed(Status::tooLarge);
    }
    bytes.truncate(got);
    return Contents{Status::ok, bytes};
}

} // namespace SmallFile
