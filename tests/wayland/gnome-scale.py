#!/usr/bin/python3
"""Sets the scale of every monitor of the running GNOME Shell (Mutter's DisplayConfig API), each in
its current mode, laid out left to right; the first stays primary.
    gnome-scale.py SCALE"""
import sys

import dbus

scale = float(sys.argv[1])
bus = dbus.SessionBus()
config = dbus.Interface(bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
                        "org.gnome.Mutter.DisplayConfig")
serial, monitors, _, _ = config.GetCurrentState()
logical, x = [], 0
for index, (spec, modes, _) in enumerate(monitors):
    connector = spec[0]
    current = next(m for m in modes if m[6].get("is-current"))
    mode_id, width, supported = current[0], current[1], current[5]
    if not any(abs(s - scale) < 0.01 for s in supported):
        sys.exit(f"{connector} in mode {mode_id} offers no scale {scale} (only {list(map(float, supported))})")
    logical.append(dbus.Struct((dbus.Int32(x), dbus.Int32(0), dbus.Double(scale), dbus.UInt32(0),
                                dbus.Boolean(index == 0), [dbus.Struct((connector, mode_id, {}),
                                                                       signature="ssa{sv}")]),
                               signature="iiduba(ssa{sv})"))
    x += int(round(width / scale))
config.ApplyMonitorsConfig(serial, dbus.UInt32(1), logical, {})
