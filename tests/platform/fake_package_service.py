#!/usr/bin/python3
# A stand-in for the package service on a test's private system bus: it owns
# org.freedesktop.PackageKit, makes one transaction, records what InstallFiles was given and what
# it could read of the file, and answers the way the test asks (argv[1]). It installs nothing.
#   fake_package_service.py BEHAVIOUR RECORD_FILE READY_FILE
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.PackageKit"
TRANSACTION = "org.freedesktop.PackageKit.Transaction"
PROPERTIES = "org.freedesktop.DBus.Properties"
TRANSACTION_PATH = "/42_test"
EXIT_SUCCESS, EXIT_FAILED, EXIT_CANCELLED = 1, 2, 3
ERROR_INTERNAL, ERROR_LOCAL_INSTALL_FAILED, ERROR_NOT_AUTHORIZED = 4, 29, 48
UNKNOWN_PERCENTAGE = 101

behaviour, record_path, ready_path = sys.argv[1], sys.argv[2], sys.argv[3]


def record(line):
    with open(record_path, "a") as out:
        out.write(line + "\n")


class Transaction(dbus.service.Object):
    @dbus.service.method(TRANSACTION, in_signature="as")
    def SetHints(self, hints):
        record("hints " + ",".join(hints))

    @dbus.service.method(TRANSACTION, in_signature="tas")
    def InstallFiles(self, flags, files):
        record("flags %d" % flags)
        for name in files:
            record("file " + name)
            try:
                with open(name, "rb") as package:
                    record("starts " + package.read(8).decode("latin-1").strip())
            except OSError as error:
                record("unreadable %s" % error)
        if behaviour == "reject-call":
            raise dbus.exceptions.DBusException("refused", name="org.freedesktop.PackageKit.Transaction.NotSupported")
        GLib.timeout_add(50, self.Run)

    def Run(self):
        if behaviour == "success":
            self.PropertiesChanged(TRANSACTION, {"Percentage": dbus.UInt32(UNKNOWN_PERCENTAGE)}, [])
            self.PropertiesChanged(TRANSACTION, {"Percentage": dbus.UInt32(40), "Status": dbus.UInt32(9)}, [])
            self.ItemProgress("lumiro-wizard;1.05-1;amd64;local", dbus.UInt32(9), dbus.UInt32(70))
            self.Finished(dbus.UInt32(EXIT_SUCCESS), dbus.UInt32(10))
        elif behaviour == "not-authorized":
            self.ErrorCode(dbus.UInt32(ERROR_NOT_AUTHORIZED), "Failed to obtain authentication.")
            self.Finished(dbus.UInt32(EXIT_FAILED), dbus.UInt32(10))
        elif behaviour == "cancelled":
            self.Finished(dbus.UInt32(EXIT_CANCELLED), dbus.UInt32(10))
        elif behaviour == "failure":
            self.ErrorCode(dbus.UInt32(ERROR_LOCAL_INSTALL_FAILED), "dpkg said no")
            self.Finished(dbus.UInt32(EXIT_FAILED), dbus.UInt32(10))
        elif behaviour == "error-then-success":
            self.ErrorCode(dbus.UInt32(ERROR_INTERNAL), "something went wrong")
            self.Finished(dbus.UInt32(EXIT_SUCCESS), dbus.UInt32(10))
        elif behaviour == "destroyed":
            self.Destroy()
        elif behaviour == "vanish":
            os._exit(0)
        # "silent": never finishes
        return False

    @dbus.service.signal(TRANSACTION, signature="us")
    def ErrorCode(self, code, details):
        pass

    @dbus.service.signal(TRANSACTION, signature="uu")
    def Finished(self, exit_code, runtime):
        pass

    @dbus.service.signal(TRANSACTION, signature="suu")
    def ItemProgress(self, package_id, status, percentage):
        pass

    @dbus.service.signal(TRANSACTION, signature="")
    def Destroy(self):
        pass

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Service(dbus.service.Object):
    @dbus.service.method(SERVICE, out_signature="o")
    def CreateTransaction(self):
        return dbus.ObjectPath(TRANSACTION_PATH)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
transaction = Transaction(bus, TRANSACTION_PATH)
service = Service(bus, "/org/freedesktop/PackageKit")
name = dbus.service.BusName(SERVICE, bus)
with open(ready_path, "w") as ready:
    ready.write("ready\n")
GLib.MainLoop().run()
