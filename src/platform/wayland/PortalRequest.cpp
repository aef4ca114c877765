/*
 * Makes one portal method call and waits for its answer. It derives the request's object path from
 * the bus's unique name and a random handle token, subscribes to that path's Response signal, and
 * makes the blocking call. It then runs a local event loop until the Receiver records an answer,
 * the timeout fires or `abandon` returns true. A request left unanswered is closed before a
 * Problem is returned.
 */
#include "platform/wayland/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace PortalRequest {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// The portal's one answer to a request, received on the thread that waits for it.
class Receiver : public QObject {
    Q_OBJECT
public:
    // Read after the loop to tell an answer from a timeout or abandonment, which quit the loop the
    // same way.
    bool received = false;
    Answer answer;

public slots:
    void response(uint code, const QVariantMap& results) {
        received = true;
        answer = {code, results};
        emit done();
    }

signals:
    void done();
};

} // namespace

std::variant<Answer, Problem> call(const QString& interface, const QString& method,
                                   const QVariantList& arguments, QVariantMap options,
                                   int answerTimeoutMs, const std::function<bool()>& abandon) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Problem{Problem::unreachable, QStringLiteral("no session bus")};
    }
    // The request's path is known before the call, so the answer cannot come before we listen.
    const QString token = QStringLiteral("pictavo%1").arg(QRandomGenerator::global()->generate());
    // A unique name such as ":1.42" loses its leading colon and has its dots turned to
    // underscores, giving "1_42" for the request path.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString requestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    Receiver receiver;
    bus.connect(kService, requestPath, kRequest, QStringLiteral("Response"), &receiver,
                SLOT(response(uint, QVariantMap)));
    const auto stopListening = [&] {
        bus.disconnect(kService, requestPath, kRequest, QStringLiteral("Response"), &receiver,
                       SLOT(response(uint, QVariantMap)));
    };

    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    // `options` is taken by value, so adding the token leaves the caller's map unchanged.
    options.insert(QStringLiteral("handle_token"), token);
    message.setArguments(QVariantList(arguments) << options);
    // A failed call creates no request, so there is nothing to close; otherwise the handle is kept
    // for the Close call.
    const QDBusReply<QDBusObjectPath> handle = bus.call(message, QDBus::Block, 10000);
    if (!handle.isValid()) {
        stopListening();
        return Problem{Problem::unreachable, handle.error().message()};
    }
    QEventLoop loop;
    QObject::connect(&receiver, &Receiver::done, &loop, &QEventLoop::quit);
    QTimer::singleShot(answerTimeoutMs, &loop, &QEventLoop::quit);
    QTimer watch;
    bool abandoned = false;
    if (abandon) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (abandon()) {
                abandoned = true;
                loop.quit();
            }
        });
        // Started only when a callback was given, so an empty function is never called.
        watch.start(100);
    }
    if (!receiver.received) {
        loop.exec();
    }
    stopListening();
    if (!receiver.received) {
        // A dialog the user never answered stays open otherwise.
        bus.call(QDBusMessage::createMethodCall(kService, handle.value().path(), kRequest,
                                                QStringLiteral("Close")),
                 QDBus::Block, 2000);
        // `abandoned` tells abandonment apart from the timeout, which leaves `received` false the
        // same way.
        return Problem{abandoned ? Problem::abandoned : Problem::noAnswer, {}};
    }
    return receiver.answer;
}

uint property(const QString& interface, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusReply<QDBusVariant> reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    // A bus error or a missing property reads as 0, so a version check such as `>= 4` fails.
    return reply.isValid() ? reply.value().variant().toUInt() : 0;
}

} // namespace PortalRequest

#include "PortalRequest.moc"
