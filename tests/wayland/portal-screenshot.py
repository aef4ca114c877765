#!/usr/bin/python3
# The desktop as the Screenshot portal gives it (non-interactive), moved to OUTPUT.png: the
# reference a test compares Pictavo's captures with.
import shutil
import sys
import urllib.parse

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
token = "reference"
sender = bus.get_unique_name()[1:].replace(".", "_")
request = f"/org/freedesktop/portal/desktop/request/{sender}/{token}"
loop = GLib.MainLoop()
answer = {}


def response(code, results):
    answer["code"] = int(code)
    answer["uri"] = str(results.get("uri", ""))
    loop.quit()


bus.add_signal_receiver(response, "Response", "org.freedesktop.portal.Request",
                        "org.freedesktop.portal.Desktop", request)
portal = bus.get_object("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop")
portal.Screenshot("", {"handle_token": token, "interactive": False},
                  dbus_interface="org.freedesktop.portal.Screenshot")
GLib.timeout_add_seconds(20, loop.quit)
loop.run()
if answer.get("code") != 0 or not answer["uri"].startswith("file://"):
    sys.exit(f"portal-screenshot: no picture ({answer})")
shutil.move(urllib.parse.unquote(answer["uri"][len("file://"):]), sys.argv[1])
