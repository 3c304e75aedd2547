#!/usr/bin/env python3
# A standard D-Bus proxy (GLib's GDBusProxy) on the remote-control object,
# made as a desktop's own tools make one. Prints each property the proxy has
# cached ("LinkState=disconnected"), then "ready", then, for each change the
# proxy takes in, the property and the value it caches afterwards. Ends when
# its standard input closes, and after a minute whatever happens.
#
#   properties_proxy.py BUS_ADDRESS SERVICE PATH INTERFACE
import sys

from gi.repository import Gio, GLib

address, service, path, interface = sys.argv[1:5]
bus = Gio.DBusConnection.new_for_address_sync(
    address,
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None,
    None,
)
proxy = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None, service, path, interface, None)


def show(name):
    value = proxy.get_cached_property(name)
    print(f"{name}={value.unpack() if value is not None else '(not cached)'}", flush=True)


def changed(_proxy, properties, invalidated):
    for name in properties.keys():
        show(name)
    for name in invalidated:
        show(name)


proxy.connect("g-properties-changed", changed)
for name in ("LinkState", "Model", "FirmwareVersion", "Backend", "WindowVisible"):
    show(name)
print("ready", flush=True)

loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, lambda *_: loop.quit())
GLib.timeout_add_seconds(60, loop.quit)
loop.run()
