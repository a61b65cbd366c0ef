#!/usr/bin/python3
"""A drag source of files, as a file manager is one: a GTK window at a
given place whose one label can be dragged, offering the files named on
the command line as text/uri-list. GTK speaks XDND itself; the tests move
the real pointer with xdotool.

    drag_source.py X Y FILE...

Prints "ready" once the window is mapped; during a drag, "accepted" once
the window under the pointer has said it would take the files; at the end
of each drag, "dropped" when the target took the files or "refused" when
it did not.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    uris = [Gio.File.new_for_path(path).get_uri() for path in sys.argv[3:]]

    window = Gtk.Window(title="drag source")
    window.set_decorated(False)
    window.set_default_size(120, 80)
    window.move(x, y)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="files"))
    window.add(box)

    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    outcome = {"failed": False}

    def on_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)

    def on_begin(_widget, context):
        outcome["failed"] = False
        outcome["accepted"] = False

        def watch():
            if outcome.get("ended"):
                return False
            if context.get_selected_action() and not outcome["accepted"]:
                outcome["accepted"] = True
                print("accepted", flush=True)
            return True

        outcome["ended"] = False
        GLib.timeout_add(20, watch)

    def on_failed(_widget, _context, _result):
        outcome["failed"] = True
        return False

    def on_end(_widget, context):
        outcome["ended"] = True
        # A target that took the drop and then said it did not use it
        # (XdndFinished without its accept bit) fails it too.
        failed = outcome["failed"] or not Gdk.drag_drop_succeeded(context)
        print("refused" if failed else "dropped", flush=True)

    box.connect("drag-data-get", on_get)
    box.connect("drag-begin", on_begin)
    box.connect("drag-failed", on_failed)
    box.connect("drag-end", on_end)

    def on_mapped(_widget, _event):
        GLib.idle_add(lambda: print("ready", flush=True) and False)
        return False

    window.connect("map-event", on_mapped)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
