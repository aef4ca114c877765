// The session's Pictavo listens on a local socket in the user's runtime folder (mode 0700), one per
// display; a lock file next to it settles which of two Pictavos started at once is the first. A
// later start writes its arguments as one JSON line and waits for "ok".
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SingleInstance {
namespace {

constexpr int kAnswerMs = 3000;

// The user's own runtime folder, or a private one in /tmp where the session has none.
QString runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    const QString folder = QStringLiteral("/tmp/pictavo-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        return {}; // someone else's, or open to others: not a place for our socket
    }
    return folder;
}

// One channel per display: a user may run two desktop sessions at once.
QString channelName() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
    }
    for (QChar& c : display) {
        if (!c.isLetterOrNumber()) {
            c = QLatin1Char('_');
        }
    }
    return QStringLiteral("pictavo-") + display;
}

bool sameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) ==
               0 &&
           peer.uid == ::getuid();
}

bool handOver(const QString& path, const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(500)) {
        return false;
    }
    socket.write(
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(kAnswerMs)) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerMs)) {
            return false;
        }
    }
    return socket.readLine().trimmed() == "ok";
}

// Lives as long as the process: the session's channel.
class Channel : public QObject {
public:
    Channel(ArgumentsHandler onArguments) : onArguments_(std::move(onArguments)) {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_.nextPendingConnection()) {
                accept(socket);
            }
        });
    }
    bool listen(const QString& path) {
        QLocalServer::removeServer(path); // a socket left by a Pictavo that crashed
        return server_.listen(path);
    }

private:
    void accept(QLocalSocket* socket) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            socket->abort();
            return;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64 * 1024) {
                    socket->abort(); // no command line is that long
                }
                return;
            }
            const QJsonDocument line = QJsonDocument::fromJson(socket->readLine());
            socket->write("ok\n");
            socket->disconnectFromServer();
            if (!line.isArray()) {
                return;
            }
            QStringList arguments;
            for (const QJsonValue& value : line.array()) {
                arguments << value.toString();
            }
            onArguments_(arguments);
        });
    }

    QLocalServer server_;
    ArgumentsHandler onArguments_;
};

} // namespace

Claim claim(const QStringList& arguments, ArgumentsHandler onArguments) {
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        return Claim::failed;
    }
    const QString path = folder + QLatin1Char('/') + channelName();
    static auto* lock =
        new QLockFile(path + QStringLiteral(".lock")); // held until the process ends
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (handOver(path, arguments)) {
            return Claim::handedOver;
        }
        if (lock->tryLock(0)) {
            // Lives as long as the process; kept reachable so leak checkers know it is meant.
            static Channel* channel = nullptr;
            channel = new Channel(std::move(onArguments));
            return channel->listen(path) ? Claim::first : Claim::failed;
        }
        // Another Pictavo holds the lock and is about to listen: ask it again shortly.
        QThread::msleep(100);
    }
    return Claim::failed;
}

} // namespace SingleInstance
