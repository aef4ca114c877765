// X11: a passive grab of the key on the root window (XGrabKey), for every combination of the lock
// modifiers a user may have on (Caps Lock, Num Lock), made with checked requests so that a key
// already held by another program is reported instead of silently lost. Presses arrive through
// Qt's connection as KeyPress events on the root, picked out by a native event filter.
#include "platform/GlobalShortcuts.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, kNumLock,
                                           XCB_MOD_MASK_LOCK | kNumLock};

struct Grab {
    std::vector<xcb_keycode_t> keycodes;
    std::uint16_t modifiers = 0;
};

std::map<quint32, Grab>& grabs() {
    static auto* map =
        new std::map<quint32, Grab>; // main thread only; lives as long as the process
    return *map;
}

GlobalShortcuts::PressHandler& pressHandler() {
    static auto* handler = new GlobalShortcuts::PressHandler;
    return *handler;
}

xcb_connection_t* connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The keysym of an ANSI-layout virtual key code: the unshifted character it types on a US layout.
std::optional<xcb_keysym_t> keysymFor(quint32 virtualKeyCode) {
    static const std::map<quint32, char> keys = {
        {0x00, 'a'}, {0x01, 's'}, {0x02, 'd'},  {0x03, 'f'}, {0x04, 'h'}, {0x05, 'g'},  {0x06, 'z'},
        {0x07, 'x'}, {0x08, 'c'}, {0x09, 'v'},  {0x0B, 'b'}, {0x0C, 'q'}, {0x0D, 'w'},  {0x0E, 'e'},
        {0x0F, 'r'}, {0x10, 'y'}, {0x11, 't'},  {0x12, '1'}, {0x13, '2'}, {0x14, '3'},  {0x15, '4'},
        {0x16, '6'}, {0x17, '5'}, {0x18, '='},  {0x19, '9'}, {0x1A, '7'}, {0x1B, '-'},  {0x1C, '8'},
        {0x1D, '0'}, {0x1E, ']'}, {0x1F, 'o'},  {0x20, 'u'}, {0x21, '['}, {0x22, 'i'},  {0x23, 'p'},
        {0x25, 'l'}, {0x26, 'j'}, {0x27, '\''}, {0x28, 'k'}, {0x29, ';'}, {0x2A, '\\'}, {0x2B, ','},
        {0x2C, '/'}, {0x2D, 'n'}, {0x2E, 'm'},  {0x2F, '.'}, {0x32, '`'}};
    const auto it = keys.find(virtualKeyCode);
    if (it == keys.end()) {
        return std::nullopt;
    }
    return xcb_keysym_t(static_cast<unsigned char>(it->second)); // Latin-1 keysyms are the code
}

std::uint16_t x11Modifiers(quint32 bits) {
    std::uint16_t mask = 0;
    if (bits & 0x100) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (bits & 0x200) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (bits & 0x800) {
        mask |= XCB_MOD_MASK_1; // Alt
    }
    if (bits & 0x1000) {
        mask |= XCB_MOD_MASK_4; // Super
    }
    return mask;
}

void ungrab(xcb_connection_t* c, const Grab& grab) {
    for (xcb_keycode_t keycode : grab.keycodes) {
        for (std::uint16_t variant : kLockVariants) {
            xcb_ungrab_key(c, keycode, rootOf(c), grab.modifiers | variant);
        }
    }
    xcb_flush(c);
}

// Picks the presses of registered keys out of Qt's event stream; main thread.
class PressFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
            return false;
        }
        const auto* press = static_cast<const xcb_key_press_event_t*>(message);
        const std::uint16_t held =
            press->state & std::uint16_t(~(XCB_MOD_MASK_LOCK | kNumLock | 0xff00));
        for (const auto& [id, grab] : grabs()) {
            const bool key = std::find(grab.keycodes.begin(), grab.keycodes.end(), press->detail) !=
                             grab.keycodes.end();
            if (key && held == grab.modifiers) {
                if (const auto& handler = pressHandler()) {
                    handler(id);
                }
                return true;
            }
        }
        return false;
    }
};

} // namespace

namespace GlobalShortcuts {

void installPressHandler(PressHandler handler) {
    pressHandler() = std::move(handler);
    static PressFilter* filter = nullptr;
    if (filter == nullptr && QCoreApplication::instance() != nullptr) {
        filter = new PressFilter; // lives as long as the process
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

int registerShortcut(quint32 id, quint32 virtualKeyCode, quint32 modifierBits) {
    xcb_connection_t* c = connection();
    const std::optional<xcb_keysym_t> keysym = keysymFor(virtualKeyCode);
    if (c == nullptr || !keysym) {
        return -1;
    }
    unregisterShortcut(id);
    Grab grab;
    grab.modifiers = x11Modifiers(modifierBits);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, *keysym)) {
        for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
            grab.keycodes.push_back(*code);
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    if (grab.keycodes.empty()) {
        return -1; // the keyboard has no such key
    }
    std::vector<xcb_void_cookie_t> requests;
    for (xcb_keycode_t keycode : grab.keycodes) {
        for (std::uint16_t variant : kLockVariants) {
            requests.push_back(xcb_grab_key_checked(c, 1, rootOf(c), grab.modifiers | variant,
                                                    keycode, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC));
        }
    }
    int status = 0;
    for (const xcb_void_cookie_t& request : requests) {
        if (xcb_generic_error_t* error = xcb_request_check(c, request)) {
            if (status == 0) {
                status = error->error_code; // 10, BadAccess: another program holds the key
            }
            std::free(error);
        }
    }
    if (status != 0) {
        ungrab(c, grab); // the variants that did succeed
        return status;
    }
    grabs()[id] = std::move(grab);
    return 0;
}

void unregisterShortcut(quint32 id) {
    const auto it = grabs().find(id);
    if (it == grabs().end()) {
        return;
    }
    if (xcb_connection_t* c = connection()) {
        ungrab(c, it->second);
    }
    grabs().erase(it);
}

} // namespace GlobalShortcuts
