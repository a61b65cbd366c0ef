// The edge between the program and its Wayland module (toplevels_wayland.cpp,
// loaded by compositor_foreground_x11.cpp in a Wayland session). Only
// plain C crosses it.
#pragma once

extern "C" {

// Connects to the session's compositor ($WAYLAND_DISPLAY) and asks for its
// list of toplevel windows (wlroots' foreign-toplevel manager). Returns the
// connection's descriptor, which turns readable when the compositor has
// news; -1 with *error a malloc'd message when the compositor cannot be
// reached; -2 when it keeps no such list (not a wlroots compositor).
using ScrivletToplevelsConnect = int (*)(char **error);
// Reads and handles what the descriptor has. Returns 1 when the active
// window, its title or its maximised state changed, 0 when nothing of that
// changed, -1 when the connection broke (*error a malloc'd message).
using ScrivletToplevelsDispatch = int (*)(char **error);
// The active toplevel: 1 with *title a malloc'd UTF-8 text and *maximised
// set; 0 when no toplevel is active.
using ScrivletToplevelsActive = int (*)(char **title, int *maximised);
// Closes the connection.
using ScrivletToplevelsDisconnect = void (*)();
}
