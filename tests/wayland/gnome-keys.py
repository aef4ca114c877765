#!/usr/bin/python3
# Keys and the pointer of a headless GNOME desktop through Mutter's RemoteDesktop D-Bus API, from
# standard input: a chord a line ("ctrl+c"), or "move X Y" (to that pixel of the primary
# monitor), "press" and "release" (the left button). The session lasts as long as this program.
import sys

import dbus

KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9, "return": 0xFF0D, "escape": 0xFF1B,
           "tab": 0xFF09, "space": 0x20}

bus = dbus.SessionBus()
desktop = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
path = desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                         "org.gnome.Mutter.RemoteDesktop.Session")
# Absolute pointer positions are given on a screen-cast stream of the remote-desktop session.
session_id = bus.get_object("org.gnome.Mutter.RemoteDesktop", path).Get(
    "org.gnome.Mutter.RemoteDesktop.Session", "SessionId",
    dbus_interface="org.freedesktop.DBus.Properties")
cast = bus.get_object("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast")
cast_path = cast.CreateSession({"remote-desktop-session-id": session_id},
                               dbus_interface="org.gnome.Mutter.ScreenCast")
stream = bus.get_object("org.gnome.Mutter.ScreenCast", cast_path).RecordMonitor(
    "", {}, dbus_interface="org.gnome.Mutter.ScreenCast.Session")
session.Start()
BTN_LEFT = 0x110
print("ready", flush=True)
for line in sys.stdin:
    words = line.split()
    if words and words[0] in ("move", "press", "release"):
        if words[0] == "move":
            session.NotifyPointerMotionAbsolute(stream, float(words[1]), float(words[2]))
        else:
            session.NotifyPointerButton(BTN_LEFT, words[0] == "press")
        print("ok", flush=True)
        continue
    names = line.strip().lower().split("+")
    if not names or not names[0]:
        continue
    syms = [KEYSYMS.get(name, ord(name[0]) if len(name) == 1 else 0) for name in names]
    for sym in syms:
        session.NotifyKeyboardKeysym(dbus.UInt32(sym), True)
    for sym in reversed(syms):
        session.NotifyKeyboardKeysym(dbus.UInt32(sym), False)
    print("ok", flush=True)
try:
    session.Stop()
except dbus.exceptions.DBusException:
    pass  # the desktop went first
