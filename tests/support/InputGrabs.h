#pragma once

#include <cstdlib>
#include <xcb/xcb.h>

// Whether another program could take the pointer and the keyboard right now: a grab held by us
// (or anyone) makes the X server refuse it. Asked through a connection of its own, as a second
// client would; whatever it takes it gives back at once.
struct InputGrabs {
    bool pointerFree = false;
    bool keyboardFree = false;
};

inline InputGrabs probeInputGrabs() {
    InputGrabs result;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_grab_pointer_reply_t* pointer = xcb_grab_pointer_reply(
            connection,
            xcb_grab_pointer(connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        xcb_grab_keyboard_reply_t* keyboard =
            xcb_grab_keyboard_reply(connection,
                                    xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        result.pointerFree = pointer != nullptr && pointer->status == XCB_GRAB_STATUS_SUCCESS;
        result.keyboardFree = keyboard != nullptr && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(pointer);
        std::free(keyboard);
    }
    xcb_disconnect(connection); // lets go of whatever it took
    return result;
}

inline bool pointerAndKeyboardAreFree() {
    const InputGrabs grabs = probeInputGrabs();
    return grabs.pointerFree && grabs.keyboardFree;
}

inline bool pointerAndKeyboardAreHeld() {
    const InputGrabs grabs = probeInputGrabs();
    return !grabs.pointerFree && !grabs.keyboardFree;
}

