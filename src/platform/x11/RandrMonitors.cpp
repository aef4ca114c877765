/*
 * Lists the X server's RandR monitors with their name atoms, names and root-window rectangles,
 * using Qt's X11 connection when none is given. Without any connection it returns nothing. When
 * the monitors query fails, it reports the whole root window as one monitor with id 1 and no name.
 */
#include "platform/x11/RandrMonitors.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/randr.h>

std::vector<RandrMonitor> randrMonitors(xcb_connection_t* connection) {
    if (connection == nullptr) {
        auto* x11 = qGuiApp != nullptr
                        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr;
        connection = x11 != nullptr ? x11->connection() : nullptr;
        if (connection == nullptr) {
            return {}; // not an X11 session
        }
    }
    std::vector<RandrMonitor> monitors;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        return monitors;
    }
    xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr);
    if (reply == nullptr) {
        // No RandR: the whole root window is the one display.
        monitors.push_back(
            {1, QString(), QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels)});
        return monitors;
    }
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* info = it.data;
        RandrMonitor monitor;
        monitor.id = info->name;
        monitor.pixels = QRect(info->x, info->y, info->width, info->height);
        // One blocking round trip per monitor; a failed lookup leaves the name empty.
        if (xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(
                connection, xcb_get_atom_name(connection, info->name), nullptr)) {
            monitor.name = QString::fromLatin1(xcb_get_atom_name_name(name),
                                               xcb_get_atom_name_name_length(name));
            // xcb replies are allocated with malloc and owned by the caller, hence free.
            std::free(name);
        }
        monitors.push_back(monitor);
    }
    std::free(reply);
    return monitors;
}
