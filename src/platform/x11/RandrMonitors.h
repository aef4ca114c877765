#pragma once

#include <QRect>
#include <QString>
#include <vector>
#include <xcb/xcb.h>

// The RandR monitors of an X server: the displays as the window system and Qt name them.
struct RandrMonitor {
    quint32 id = 0; // the monitor's name atom: stable while the server runs
    QString name;
    QRect pixels; // on the root window
};

// With `connection` null, Qt's own connection is used (main thread only).
std::vector<RandrMonitor> randrMonitors(xcb_connection_t* connection);
