#pragma once

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A real HTTP server on 127.0.0.1 for upload tests: records every request's raw bytes and answers
// with whatever the test scripts. Runs on the test's own event loop. With a TLS configuration it
// speaks HTTPS.
class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray raw;
        QByteArray head; // request line and headers
        QByteArray body;
        QByteArray header(const QByteArray& name) const {
            for (const QByteArray& line : head.split('\n')) {
                const int colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
                    return line.mid(colon + 1).trimmed();
                }
            }
            return {};
        }
        QByteArray method() const { return head.left(head.indexOf(' ')); }
    };
    // The full HTTP response to send before closing, or an empty array to never answer.
    using Responder = std::function<QByteArray(const Request&)>;
    // Answers by writing to the connection itself: dripping, endless or hung-up answers.
    using SocketResponder = std::function<void(const Request&, QTcpSocket*)>;

    explicit LoopbackHttpServer(Responder responder,
                                const std::optional<QSslConfiguration>& tls = std::nullopt)
        : LoopbackHttpServer(SocketResponder([responder = std::move(responder)](
                                                 const Request& request, QTcpSocket* socket) {
                                 const QByteArray response = responder(request);
                                 if (!response.isEmpty()) {
                                     socket->write(response);
                                     socket->disconnectFromHost();
                                 }
                             }),
                             tls) {}

    explicit LoopbackHttpServer(SocketResponder responder,
                                const std::optional<QSslConfiguration>& tls = std::nullopt)
        : responder_(std::move(responder)), tls_(tls.has_value()) {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(*tls);
            server_ = std::move(server);
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        server_->listen(QHostAddress::LocalHost, 0);
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                ++connections_;
                if (paceBytes_ == 0) {
                    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                    continue;
                }
                // A small kernel buffer too, or it would take the whole request at once.
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                                        QVariant::fromValue(64 << 10));
                socket->setReadBufferSize(paceBytes_);
                auto* pace = new QTimer(socket);
                connect(pace, &QTimer::timeout, this, [this, socket] { read(socket); });
                pace->start(paceMs_);
            }
        });
    }

    // From now on takes at most `bytes` of each request every `intervalMs`, as a slow network
    // would.
    void throttle(qint64 bytes, int intervalMs) {
        paceBytes_ = bytes;
        paceMs_ = intervalMs;
    }

    quint16 port() const { return server_->serverPort(); }
    QString url(const QString& path = "/upload") const {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(port())
            .arg(path);
    }
    const std::vector<Request>& requests() const { return requests_; }
    // Connections accepted (after the TLS handshake for HTTPS).
    int connections() const { return connections_; }

    static QByteArray reply(int status, const QByteArray& body = {},
                            const QByteArray& extraHeaders = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " Status\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        if (buffer.isEmpty()) {
            return;
        }
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        Request request;
        request.head = buffer.left(headEnd);
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        request.body = buffer.mid(headEnd + 4, length);
        request.raw = buffer.left(headEnd + 4 + length);
        buffer.remove(0, headEnd + 4 + length);
        requests_.push_back(request);
        responder_(request, socket);
    }

    std::unique_ptr<QTcpServer> server_;
    SocketResponder responder_;
    bool tls_;
    int connections_ = 0;
    qint64 paceBytes_ = 0;
    int paceMs_ = 0;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::vector<Request> requests_;
};
