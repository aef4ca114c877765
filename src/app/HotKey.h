#pragma once

#include <QtGlobal>
#include <functional>
#include <map>

// One system-wide keyboard shortcut that calls its handler on the main thread whenever it is
// pressed, whichever program is in front. Every press goes through one shared handler, which finds
// the hot key by the id the window system reports back.
class HotKey {
public:
    // Modifier flags as the rest of Pictavo spells them.
    static constexpr quint32 command = 0x100000; // Ctrl on Linux
    static constexpr quint32 option = 0x80000;   // Alt
    static constexpr quint32 control = 0x40000;  // Super
    static constexpr quint32 shift = 0x20000;

    // Main thread. Always makes an object; when the key cannot be taken it logs
    // "Pictavo: failed to register hotkey (status N)" and never fires.
    HotKey(quint32 keyCode, quint32 modifiers, std::function<void()> handler);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    quint32 id() const { return id_; }
    bool isRegistered() const { return registered_; }

    // The hot-key service's modifier bits for a set of modifier flags; other flags are ignored.
    static quint32 carbonModifiers(quint32 flags);

private:
    static void installEventHandlerIfNeeded();
    static std::map<quint32, HotKey*>& registry();

    bool registered_ = false;
    std::function<void()> handler_;
    quint32 id_;
};
