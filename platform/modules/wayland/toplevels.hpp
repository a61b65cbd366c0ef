// The edge between the program and its Wayland module (loaded by
// platform/x11/compositor_foreground.cpp in a Wayland session). The module holds two
// sources of the same shape, asked in turn until one answers for the
// session's compositor:
//   scrivletToplevels* (toplevels.cpp): the list of windows that
//     wlroots compositors keep for task bars;
//   scrivletKWin* (kwin_script.cpp): a script that KWin runs for
//     the note and that tells it the active window over the session bus.
// Only plain C crosses it.
#pragma once

extern "C" {

// What scrivlet<Source>Active answers.
enum ScrivletActiveWindow {
    scrivletNoWindowActive = 0,
    scrivletWindowActive = 1,  // a window whose title and state the source tells
    scrivletXWindowActive = 2, // an X window, or not told yet: the X server tells
};

// Connects to the source for this session. Returns a descriptor that turns
// readable when the source has news; -1 with *error a malloc'd message
// when the compositor can be reached but the source fails or is refused;
// -2 when this compositor offers no such source.
using ScrivletToplevelsConnect = int (*)(char **error);
// Reads and handles what the descriptor has. Returns 1 when the active
// window, its title or its maximised state changed, 0 when nothing of that
// changed, -1 when the connection broke (*error a malloc'd message).
using ScrivletToplevelsDispatch = int (*)(char **error);
// The active window, a ScrivletActiveWindow; for scrivletWindowActive
// *title is a malloc'd UTF-8 text and *maximised is set.
using ScrivletToplevelsActive = int (*)(char **title, int *maximised);
// Closes the connection and undoes what the source set up.
using ScrivletToplevelsDisconnect = void (*)();
}

extern "C" {
// Brings the compositor's windows with these titles forward, in this order,
// through the same list of windows (the last one ends up with the focus):
// for a window that the X server's activation request does not reach. A
// title just given to an X window reaches the list a moment later, so the
// call waits for every title up to `waitMilliseconds`. Returns how many
// windows it activated; -1 with *error a malloc'd message on a failure; -2
// when this compositor offers no such list.
using ScrivletToplevelsActivate = int (*)(const char *const *titles, int count, int waitMilliseconds, char **error);
}
