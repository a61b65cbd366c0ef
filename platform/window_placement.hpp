// Where a top-level window goes: the note window's first place, its move
// by the title bar, and a dialog kept over the window that opened it.
#pragma once

namespace platform {

// Gives the not yet mapped top-level `path` its size and its place (the
// top-left corner on the screen) as a place the user chose, which window
// managers keep rather than placing the window themselves. Where the
// window manager places every window itself (sway), the window is moved
// there once mapped, and back to where it was each time it is mapped again.
void placeWindow(const char *path, int width, int height, int x, int y);

// At a press of button 1 on the widget `pressed` at (rootX, rootY): where
// the window manager moves windows with the pointer (X11: it supports
// _NET_WM_MOVERESIZE), asks it to move `pressed`'s top-level and returns
// true. The press and its release then belong to the window manager, and
// the Tcl command `ended` runs once the pointer is given back. Should
// motion still reach the window (the window manager did not take the
// move), the caller goes on moving it with moveWindow, and the release
// reaches it as usual. False: nothing asked, the caller moves the window.
bool beginWindowMove(const char *pressed, long long rootX, long long rootY, const char *ended);

// Moves the top-level `path` so that its top-left corner is at (x, y).
void moveWindow(const char *path, long long x, long long y);

// Makes the not yet mapped top-level `dialog` a dialog of the top-level
// `owner` (X11: transient for it, of the dialog type), so that tiling
// window managers float it over its owner instead of giving it a tile.
void makeDialogOf(const char *dialog, const char *owner);

}  // namespace platform
