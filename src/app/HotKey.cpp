#include "app/HotKey.h"

#include "platform/Dispatch.h"
#include "platform/GlobalShortcuts.h"

#include <cstdio>

namespace {

quint32 nextID = 1;
bool eventHandlerInstalled = false;

} // namespace

std::map<quint32, HotKey*>& HotKey::registry() {
    static auto* map = new std::map<quint32, HotKey*>; // lives as long as the process
    return *map;
}

quint32 HotKey::carbonModifiers(quint32 flags) {
    quint32 bits = 0;
    if (flags & command) {
        bits |= 0x100;
    }
    if (flags & option) {
        bits |= 0x800;
    }
    if (flags & control) {
        bits |= 0x1000;
    }
    if (flags & shift) {
        bits |= 0x200;
    }
    return bits;
}

void HotKey::installEventHandlerIfNeeded() {
    if (eventHandlerInstalled) {
        return;
    }
    eventHandlerInstalled = true;
    GlobalShortcuts::installPressHandler([](quint32 id) {
        const auto it = registry().find(id);
        if (it == registry().end()) {
            return;
        }
        // Always on a later turn of the event loop, never inside the window system's dispatch;
        // a hot key released meanwhile is looked up again and not called.
        Dispatch::toMain([id] {
            if (const auto found = registry().find(id); found != registry().end()) {
                found->second->handler_();
            }
        });
    });
}

HotKey::HotKey(quint32 keyCode, quint32 modifiers, std::function<void()> handler)
    : handler_(std::move(handler)), id_(nextID++) {
    installEventHandlerIfNeeded();
    const int status = GlobalShortcuts::registerShortcut(id_, keyCode, carbonModifiers(modifiers));
    if (status != 0) {
        // The only log line Pictavo writes.
        std::fprintf(stderr, "Pictavo: failed to register hotkey (status %d)\n", status);
        std::fflush(stderr);
        return;
    }
    registered_ = true;
    registry()[id_] = this;
}

HotKey::~HotKey() {
    if (registered_) {
        GlobalShortcuts::unregisterShortcut(id_);
    }
    registry().erase(id_);
}
