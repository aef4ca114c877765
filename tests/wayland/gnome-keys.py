#!/usr/bin/python3
# Keys for a headless GNOME desktop through Mutter's RemoteDesktop D-Bus API, from standard input,
# one chord a line ("ctrl+c"). The remote-desktop session lasts as long as this program.
import sys

import dbus

KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9, "return": 0xFF0D, "escape": 0xFF1B,
           "tab": 0xFF09, "space": 0x20}

bus = dbus.SessionBus()
desktop = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
path = desktop.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                         "org.gnome.Mutter.RemoteDesktop.Session")
session.Start()
print("ready", flush=True)
for line in sys.stdin:
    names = line.strip().lower().split("+")
    if not names or not names[0]:
        continue
    syms = [KEYSYMS.get(name, ord(name[0]) if len(name) == 1 else 0) for name in names]
    for sym in syms:
        session.NotifyKeyboardKeysym(dbus.UInt32(sym), True)
    for sym in reversed(syms):
        session.NotifyKeyboardKeysym(dbus.UInt32(sym), False)
    print("ok", flush=True)
session.Stop()
