// The bytes go to an unnamed file in the target folder (O_TMPFILE), which is then given its name
// with linkat(): linkat fails rather than replace, and a crash before it leaves nothing behind.
// File systems without unnamed files (FAT, some network ones) get a named temporary file that is
// moved into place with renameat2(RENAME_NOREPLACE), or over an exclusively created placeholder
// where even that is missing.
#include "platform/NewFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace NewFile {
namespace {

constexpr int kMaxAttempts = 1000;

enum class Claim { done, taken, failed };

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return ::fsync(fd) == 0;
}

Claim linkUnnamed(int fd, const QByteArray& target) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) ==
        0) {
        return Claim::done;
    }
    return errno == EEXIST ? Claim::taken : Claim::failed;
}

Claim moveNamed(const QByteArray& temporary, const QByteArray& target) {
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0) {
        return Claim::done;
    }
    if (errno == EEXIST) {
        return Claim::taken;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return Claim::failed;
    }
    const int placeholder =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0) {
        return errno == EEXIST ? Claim::taken : Claim::failed;
    }
    ::close(placeholder);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(target.constData());
        return Claim::failed;
    }
    return Claim::done;
}

// Tries the names in order with `claim` until one is free.
template <typename ClaimName>
std::optional<QString> claimFirstFree(const Names& names, ClaimName claim) {
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const QString path = names(attempt);
        switch (claim(QFile::encodeName(path))) {
        case Claim::done:
            return path;
        case Claim::taken:
            continue;
        case Claim::failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> write(const QByteArray& bytes, const Names& names) {
    const QByteArray folder = QFile::encodeName(QFileInfo(names(1)).absolutePath());
    // Mode 0666 as for any new file: the user's umask takes off what it should.
    const int unnamed = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        std::optional<QString> path;
        if (writeAll(unnamed, bytes)) {
            path = claimFirstFree(names, [unnamed](const QByteArray& target) {
                return linkUnnamed(unnamed, target);
            });
        }
        ::close(unnamed);
        return path;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return std::nullopt; // no such folder, no permission …
    }
    const QByteArray temporary =
        folder + "/.pictavo-" + QUuid::createUuid().toByteArray(QUuid::Id128) + ".tmp";
    const int named = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (named < 0) {
        return std::nullopt;
    }
    const bool written = writeAll(named, bytes);
    ::close(named);
    std::optional<QString> path;
    if (written) {
        path = claimFirstFree(
            names, [&temporary](const QByteArray& target) { return moveNamed(temporary, target); });
    }
    if (!path) {
        ::unlink(temporary.constData());
    }
    return path;
}

std::variant<Created, int> create(const Names& names) {
    int error = EEXIST;
    int fd = -1;
    const auto path = claimFirstFree(names, [&](const QByteArray& target) {
        // Mode 0666 as for any new file: the user's umask takes off what it should.
        fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return Claim::done;
        }
        error = errno;
        return errno == EEXIST ? Claim::taken : Claim::failed;
    });
    if (!path) {
        return error;
    }
    return Created{fd, *path};
}

} // namespace NewFile
