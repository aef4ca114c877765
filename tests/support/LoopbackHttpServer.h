#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <vector>

// A real HTTP server on 127.0.0.1 for upload tests: records every request's raw bytes and answers
// with whatever the test scripts. Runs on the test's own event loop.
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
    };
    // The full HTTP response to send, or an empty array to never answer.
    using Responder = std::function<QByteArray(const Request&)>;

    explicit LoopbackHttpServer(Responder responder) : responder_(std::move(responder)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    QString url(const QString& path = "/upload") const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    const std::vector<Request>& requests() const { return requests_; }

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
        pending_.erase(socket);
        requests_.push_back(request);
        const QByteArray response = responder_(request);
        if (!response.isEmpty()) {
            socket->write(response);
            socket->disconnectFromHost();
        }
    }

    QTcpServer server_;
    Responder responder_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::vector<Request> requests_;
};
