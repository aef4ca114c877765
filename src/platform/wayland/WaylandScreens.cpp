#include "platform/wayland/WaylandScreens.h"

#include <QHash>

namespace WaylandScreens {

quint32 displayID(const QString& name) {
    return quint32(qHash(name, 0)) | 1u; // never 0, which means "no display"
}

} // namespace WaylandScreens
