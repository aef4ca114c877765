#include "platform/RemoteCommands.h"

#include <QDBusConnection>
#include <QObject>

namespace {

// The object on the bus; its one method hands the command on.
class CommandObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.pictavo.Pictavo")

public:
    explicit CommandObject(std::function<void(const QString&)> onCommand)
        : onCommand_(std::move(onCommand)) {}

public slots:
    void Run(const QString& command) { onCommand_(command); }

private:
    std::function<void(const QString&)> onCommand_;
};

// The published object, held here as well as by the bus connection, which Qt may tear down
// first at the end: it stays reachable for as long as the process runs. Volatile, so that the
// compiler keeps a store nothing reads.
CommandObject* volatile published = nullptr;

} // namespace

namespace RemoteCommands {

bool publish(std::function<void(const QString& command)> onCommand) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    auto* object = new CommandObject(std::move(onCommand)); // lives as long as the process
    if (!bus.registerObject(QLatin1String(objectPath), object, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QLatin1String(serviceName))) {
        bus.unregisterObject(QLatin1String(objectPath));
        delete object;
        return false;
    }
    published = object;
    return true;
}

} // namespace RemoteCommands

#include "DBusRemoteCommands.moc"
