#!/usr/bin/python3
# A stand-in for the desktop portal's GlobalShortcuts interface on a test's private session bus.
#   fake-shortcuts-portal.py accept|refuse|absent
# accept: the user takes the keys; refuse: the desktop says no; absent: no such interface.
# Prints "ready", then "bound ID TRIGGER DESCRIPTION" for each key bound; "press ID [SESSION]" on
# standard input presses a key (of the last session unless told).
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.portal.GlobalShortcuts"
mode = sys.argv[1]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


def caller(sender):
    return sender[1:].replace(".", "_")


class Portal(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.session = ""

    def answer(self, sender, options, code, results):
        path = f"/org/freedesktop/portal/desktop/request/{caller(sender)}/{options['handle_token']}"
        request = Request(bus, path)

        def respond():
            request.Response(dbus.UInt32(code), results)
            request.remove_from_connection()
            return False

        GLib.idle_add(respond)  # after the call has returned, as portals do
        return dbus.ObjectPath(path)

    @dbus.service.method(INTERFACE, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        token = options["session_handle_token"]
        self.session = f"/org/freedesktop/portal/desktop/session/{caller(sender)}/{token}"
        return self.answer(sender, options, 0, {"session_handle": self.session})

    @dbus.service.method(INTERFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        for key, properties in shortcuts:
            print("bound", key, properties["preferred_trigger"], properties["description"],
                  flush=True)
        return self.answer(sender, options, 0 if mode == "accept" else 2,
                           {"shortcuts": dbus.Array(shortcuts, signature="(sa{sv})")})

    @dbus.service.signal(INTERFACE, signature="osta{sv}")
    def Activated(self, session, key, timestamp, options):
        pass

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if mode == "absent" or interface != INTERFACE:
            raise dbus.exceptions.DBusException(
                "No such interface", name="org.freedesktop.DBus.Error.UnknownInterface")
        return dbus.UInt32(1)


portal = Portal()
loop = GLib.MainLoop()


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words[:1] == ["press"]:
        session = words[2] if len(words) > 2 else portal.session
        portal.Activated(dbus.ObjectPath(session), words[1], dbus.UInt64(0), {})
        print("pressed", flush=True)
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
print("ready", flush=True)
loop.run()
