// Global hot keys against the real X server of the test desktop, pressed through XTest.
#include "app/HotKey.h"

#include "support/Desktop.h"
#include "support/EventLoop.h"

#include <QTemporaryFile>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// The pairs are pressed by name through xdotool: kKey2 with kShiftCommand as ctrl+shift+2, kKeyR
// with kOptionCommand as ctrl+alt+r, and kKeyG with kOptionCommand as ctrl+alt+g.
constexpr quint32 kKey2 = 19, kKeyR = 15, kKeyG = 5;
constexpr quint32 kShiftCommand = HotKey::shift | HotKey::command;
constexpr quint32 kOptionCommand = HotKey::option | HotKey::command;

// What the code under test writes to standard error meanwhile.
class StandardErrorCapture {
public:
    // stderr is flushed before the swap so that text buffered earlier does not land in the file;
    // dup keeps the real stderr so it can be put back.
    StandardErrorCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    // text restores stderr first, which flushes what was written, then reads the file from its
    // start; the destructor's later restore does nothing because saved_ is then -1.
    QByteArray text() {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// Another program on the same desktop that holds Ctrl+Alt+G for itself.
class OtherProgramGrab {
public:
    // The grab is made on its own X connection at the root window with Control and Mod1, so
    // HotKey's grab of the same combination is refused.
    OtherProgramGrab() {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'g');
        xcb_grab_key(connection_, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The round trip makes the server handle the grab before the constructor returns, so
        // HotKey finds the key already held.
        xcb_aux_sync();
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    // Disconnecting from the X server releases the grab along with the connection.
    ~OtherProgramGrab() { xcb_disconnect(connection_); }

private:
    void xcb_aux_sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_connection_t* connection_ = nullptr;
};

} // namespace

TEST(HotKeys, modifierFlagsTranslateToTheHotKeyServiceBits) {
    EXPECT_EQ(HotKey::carbonModifiers(0x120000), 0x300u);
    EXPECT_EQ(HotKey::carbonModifiers(0x180000), 0x900u);
    EXPECT_EQ(HotKey::carbonModifiers(0x1E0000), 0x1B00u);
    EXPECT_EQ(HotKey::carbonModifiers(0x10000 | 0x800000 | 0x100000), 0x100u)
        << "caps lock and function flags are ignored";
    EXPECT_EQ(HotKey::carbonModifiers(0), 0u);
}

TEST(HotKeys, aRealPressRunsTheHandlerOnTheMainThreadEvenWithTheLockKeysOn) {
    std::vector<int> presses;
    HotKey area(kKey2, kShiftCommand, [&] {
        presses.push_back(1);
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    });
    HotKey video(kKeyR, kOptionCommand, [&] { presses.push_back(2); });
    ASSERT_TRUE(area.isRegistered());
    ASSERT_TRUE(video.isRegistered());
    // Ids are handed out one after another in the order of construction.
    EXPECT_EQ(video.id(), area.id() + 1);

    // Three presses in one xdotool call must reach the handlers as three calls, in order.
    Desktop::xdotool({"key", "ctrl+shift+2", "ctrl+alt+r", "ctrl+shift+2"});
    ASSERT_TRUE(runEventLoopUntil([&] { return presses.size() == 3; }));
    EXPECT_EQ(presses, (std::vector<int>{1, 2, 1})) << "in press order";

    // Each lock is switched on, the key is pressed, and the lock is switched off again, which
    // leaves the desktop's lock state as it was.
    for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
        Desktop::xdotool({"key", lock});
        Desktop::xdotool({"key", "ctrl+shift+2"});
        Desktop::xdotool({"key", lock});
    }
    EXPECT_TRUE(runEventLoopUntil([&] { return presses.size() == 5; }))
        << "with Caps Lock or Num Lock on the key still works";
}

TEST(HotKeys, aKeyHeldByAnotherProgramIsLoggedAndNeverFires) {
    OtherProgramGrab other;
    StandardErrorCapture log;
    int fired = 0;
    HotKey gif(kKeyG, kOptionCommand, [&] { ++fired; });
    HotKey next(kKey2, kShiftCommand, [] {});
    EXPECT_FALSE(gif.isRegistered());
    EXPECT_EQ(log.text(), "Pictavo: failed to register hotkey (status 10)\n");
    EXPECT_EQ(next.id(), gif.id() + 1) << "a failed registration still takes its id";
    Desktop::xdotool({"key", "ctrl+alt+g"});
    // Nothing is awaited here, so the loop simply runs for 300 ms to give any wrongly delivered
    // press time to arrive.
    runEventLoopUntil([] { return false; }, 300);
    EXPECT_EQ(fired, 0);
}

TEST(HotKeys, aReleasedHotKeyLetsGoOfTheKey) {
    int fired = 0;
    {
        // Destroying gif at the end of this block must ungrab the key, so the press after the
        // block must not fire.
        HotKey gif(kKeyG, kOptionCommand, [&] { ++fired; });
        ASSERT_TRUE(gif.isRegistered());
    }
    Desktop::xdotool({"key", "ctrl+alt+g"});
    runEventLoopUntil([] { return false; }, 300);
    EXPECT_EQ(fired, 0);
    // Another program can take it now.
    StandardErrorCapture log;
    // Registering again succeeds and logs nothing, which shows the earlier grab is fully gone.
    HotKey again(kKeyG, kOptionCommand, [] {});
    EXPECT_TRUE(again.isRegistered());
    EXPECT_TRUE(log.text().isEmpty());
}
