#!/usr/bin/python3
"""A stand-in for the desktop portal's file chooser, for tests.

Usage: stand_in_portal.py FOLDER

Owns org.freedesktop.portal.Desktop on the session bus and answers
OpenFile and SaveFile. Each call is written to FOLDER/call.N (N counting
from 1) as lines "name<TAB>value": method, parent, title, and each option
as "option.<name>" with its value in JSON. It is answered after a short
while, as a real dialog would be, from FOLDER/answer:
{"response": 0, "uris": [...]} (0 chosen, 1 cancelled, 2 failed) and an
optional "delay" in milliseconds. FOLDER/ready appears once the name is
owned.
"""
import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

folder = sys.argv[1]
calls = 0


def plain(name, value):
    """An option as JSON can hold it; byte strings as text without their NUL."""
    if name == "current_folder":
        return bytes(value).rstrip(b"\0").decode("utf-8", "surrogateescape")
    return value


def on_call(connection, sender, path, interface, method, parameters, invocation):
    parent, title, options = parameters.unpack()
    lines = ["method\t" + method, "parent\t" + parent, "title\t" + title]
    lines += ["option.%s\t%s" % (name, json.dumps(plain(name, value), ensure_ascii=False))
              for name, value in sorted(options.items())]
    global calls
    calls += 1
    record = os.path.join(folder, "call.%d" % calls)
    with open(record + ".part", "w") as out:
        out.write("\n".join(lines) + "\n")
    os.rename(record + ".part", record)
    token = options.get("handle_token", "t")
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender[1:].replace(".", "_"), token)
    with open(os.path.join(folder, "answer")) as answer_file:
        answer = json.load(answer_file)
    invocation.return_value(GLib.Variant("(o)", (handle,)))

    def respond():
        results = {}
        if "uris" in answer:
            results["uris"] = GLib.Variant("as", answer["uris"])
        connection.emit_signal(None, handle, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (answer["response"], results)))
        return False

    GLib.timeout_add(answer.get("delay", 100), respond)


def on_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 3)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0],
                               on_call, on_property, None)


def on_name(connection, name):
    with open(os.path.join(folder, "ready"), "w"):
        pass


def on_lost(connection, name):
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
