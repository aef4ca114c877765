/*
 * Makes display numbers from Wayland output names, and asks GNOME's Mutter whether its screens are
 * laid out in pixels. The answer is kept in an atomic, so `laidOutInPixels` can read the last one
 * from any thread without a bus call.
 */
#include "platform/wayland/WaylandScreens.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <atomic>

namespace WaylandScreens {
namespace {

std::atomic<bool> inPixels{false};

} // namespace

quint32 displayID(const QString& name) {
    // The fixed seed gives the same name the same number on every call, and OR-ing in bit 0 keeps
    // that number from being 0.
    return quint32(qHash(name, 0)) | 1u; // never 0, which means "no display"
}

bool laidOutInPixels() {
    return inPixels.load();
}

bool askLaidOutInPixels() {
    if (!qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"))) {
        return false;
    }
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                                       QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                       QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                                       QStringLiteral("GetCurrentState")),
        QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 4) {
        return inPixels.load(); // no answer: as last known
    }
    const auto properties = qdbus_cast<QVariantMap>(reply.arguments().at(3));
    constexpr uint physicalLayout = 2;
    // A missing layout-mode reads as 0 and so counts as not in pixels.
    const bool answer = properties.value(QStringLiteral("layout-mode")).toUInt() == physicalLayout;
    inPixels.store(answer);
    return answer;
}

} // namespace WaylandScreens
