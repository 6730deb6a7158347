#!/usr/bin/python3
"""A stand-in for the desktop's accessibility bus launcher on the session bus: it owns
org.a11y.Bus and keeps org.a11y.Status IsEnabled at /org/a11y/bus, as the desktops' own
accessibility switches set it.

It prints "ready" once it owns the name, and "set <true|false>" for every Set of IsEnabled it
receives. With --apply-sets it applies them; without, the switch moves only when a line "on" or
"off" arrives on standard input, as if the user flipped it in the desktop's settings. It ends
when standard input closes."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

STATUS = "org.a11y.Status"
PROPERTIES = "org.freedesktop.DBus.Properties"


class AccessibilityBus(dbus.service.Object):
    def __init__(self, connection, apply_sets):
        super().__init__(connection, "/org/a11y/bus")
        self.enabled = False
        self.apply_sets = apply_sets

    def switch(self, enabled):
        if enabled == self.enabled:
            return
        self.enabled = enabled
        self.PropertiesChanged(STATUS, {"IsEnabled": dbus.Boolean(enabled)}, [])

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == STATUS and name == "IsEnabled":
            return dbus.Boolean(self.enabled)
        if interface == STATUS and name == "ScreenReaderEnabled":
            return dbus.Boolean(False)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != STATUS:
            return {}
        return {"IsEnabled": dbus.Boolean(self.enabled), "ScreenReaderEnabled": dbus.Boolean(False)}

    @dbus.service.method(PROPERTIES, in_signature="ssv")
    def Set(self, interface, name, value):
        if interface != STATUS or name != "IsEnabled":
            raise dbus.exceptions.DBusException("read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")
        print("set " + ("true" if value else "false"), flush=True)
        if self.apply_sets:
            self.switch(bool(value))

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    # Applications that find the switch on ask where the bus is; there is none behind this one.
    @dbus.service.method("org.a11y.Bus", out_signature="s")
    def GetAddress(self):
        raise dbus.exceptions.DBusException("no accessibility bus here", name="org.a11y.Bus.Error.NotAvailable")


def main():
    DBusGMainLoop(set_as_default=True)
    connection = dbus.SessionBus()
    bus = AccessibilityBus(connection, "--apply-sets" in sys.argv)
    name = dbus.service.BusName("org.a11y.Bus", connection, do_not_queue=True)
    loop = GLib.MainLoop()

    def read_command(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip() in ("on", "off"):
            bus.switch(line.strip() == "on")
            print("switched " + line.strip(), flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, read_command)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
