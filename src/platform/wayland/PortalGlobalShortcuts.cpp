/*
 * Binds global hot keys through the desktop's GlobalShortcuts portal over D-Bus. bind runs
 * bindOnWorker on a background thread. That function checks the portal's version, opens a session
 * under a random token, and sends the shortcut list. The outcome is posted back to the main
 * thread. There a Listener is created for the returned session handle, and it forwards that
 * session's Activated signals to onPress_. The shared alive_ flag keeps a late reply from
 * installing a listener on a destroyed object.
 */
#include "platform/PortalGlobalShortcuts.h"

#include "platform/Dispatch.h"
#include "platform/wayland/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QRandomGenerator>
#include <variant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The portal's a(sa{sv}) of shortcuts.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// Lets QVariant hold PortalShortcut, which qDBusRegisterMetaType and QVariant::fromValue need.
Q_DECLARE_METATYPE(PortalShortcut)

namespace {

using Outcome = std::variant<QString, PortalGlobalShortcuts::Problem>; // the session, or not

// The first field is false here, and true only where bindOnWorker finds no portal at all. Only an
// unreachable portal reports its detail; any other problem gets the generic message.
Outcome unanswered(const PortalRequest::Problem& problem) {
    return PortalGlobalShortcuts::Problem{
        false, problem.kind == PortalRequest::Problem::unreachable
                   ? QStringLiteral("The desktop's shortcuts portal did not answer (%1).")
                         .arg(problem.detail)
                   : QStringLiteral("The desktop did not answer the request for hot keys.")};
}

// Runs on a worker: the portal may ask the user, which takes as long as it takes.
Outcome bindOnWorker(const std::vector<PortalGlobalShortcuts::Shortcut>& shortcuts) {
    // A version below 1 is treated as the portal being absent.
    if (PortalRequest::property(kInterface, QStringLiteral("version")) < 1) {
        return PortalGlobalShortcuts::Problem{
            true, QStringLiteral("This desktop has no global shortcuts portal.")};
    }
    // The token is "pictavo" followed by a random number. 10000 is far shorter than BindShortcuts'
    // 5*60*1000, since only binding may wait on the user.
    const auto created = PortalRequest::call(
        kInterface, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"),
          QStringLiteral("pictavo%1").arg(QRandomGenerator::global()->generate())}},
        10000);
    if (const auto* problem = std::get_if<PortalRequest::Problem>(&created)) {
        return unanswered(*problem);
    }
    const auto& session = std::get<PortalRequest::Answer>(created);
    const QString handle = session.results.value(QStringLiteral("session_handle")).toString();
    // A nonzero response code and a missing handle both count as a refusal.
    if (session.code != 0 || handle.isEmpty()) {
        return PortalGlobalShortcuts::Problem{
            false, QStringLiteral("The desktop would not open a shortcuts session.")};
    }
    PortalShortcuts list;
    for (const auto& shortcut : shortcuts) {
        list << PortalShortcut{shortcut.id,
                               {{QStringLiteral("description"), shortcut.description},
                                {QStringLiteral("preferred_trigger"), shortcut.preferredTrigger}}};
    }
    // The empty string is the parent window identifier and gives no window.
    const auto bound = PortalRequest::call(
        kInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(handle)), QVariant::fromValue(list), QString()}, {},
        5 * 60 * 1000);
    if (const auto* problem = std::get_if<PortalRequest::Problem>(&bound)) {
        return unanswered(*problem);
    }
    if (std::get<PortalRequest::Answer>(bound).code != 0) {
        return PortalGlobalShortcuts::Problem{
            false, QStringLiteral("The desktop did not give Pictavo its hot keys.")};
    }
    // The handle is what Listener compares against each Activated signal.
    return handle;
}

} // namespace

// Receives the portal's Activated signal on the main thread.
class PortalGlobalShortcuts::Listener : public QObject {
    Q_OBJECT
public:
    Listener(QString session, std::function<void(const QString&)> onPress)
        : session_(std::move(session)), onPress_(std::move(onPress)) {
        // The subscription receives Activated for every session of this interface, so activated()
        // filters by session.
        QDBusConnection::sessionBus().connect(
            kService, kPath, kInterface, QStringLiteral("Activated"), this,
            SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    ~Listener() override {
        QDBusConnection::sessionBus().disconnect(
            kService, kPath, kInterface, QStringLiteral("Activated"), this,
            SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }

public slots:
    // The timestamp and options are not used.
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        // Only presses of our own session count.
        if (session.path() == session_ && onPress_) {
            onPress_(id);
        }
    }

private:
    QString session_;
    std::function<void(const QString&)> onPress_;
};

PortalGlobalShortcuts::PortalGlobalShortcuts(std::function<void(const QString& id)> onPress)
    : onPress_(std::move(onPress)) {
    // Registration must happen before bindOnWorker marshals the list on a worker thread.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    *alive_ = false;
}

// `this` is only dereferenced on the main thread, and only after *alive confirms that the object
// still exists.
void PortalGlobalShortcuts::bind(std::vector<Shortcut> shortcuts, Bound bound) {
    Dispatch::background(
        [this, alive = alive_, shortcuts = std::move(shortcuts), bound = std::move(bound)] {
            Outcome outcome = bindOnWorker(shortcuts);
            Dispatch::toMain([this, alive, outcome = std::move(outcome), bound] {
                if (const auto* problem = std::get_if<Problem>(&outcome)) {
                    bound(*problem);
                    return;
                }
                if (*alive) {
                    // A second successful bind replaces listener_, which drops the earlier
                    // session's subscription.
                    listener_ = std::make_unique<Listener>(std::get<QString>(outcome), onPress_);
                }
                // bound runs even when the owner is gone, so callers always hear the outcome.
                bound(std::nullopt);
            });
        });
}

#include "PortalGlobalShortcuts.moc"
