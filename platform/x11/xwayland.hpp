// Whether Tk's X server is XWayland, the X server of a Wayland session.
// There an X client sees only the other X clients' windows: a native
// Wayland window that has the focus leaves no X window active.
#pragma once

#include <X11/Xlib.h>

namespace platform {

// Asked of the X server once per display: the XWAYLAND extension (Xwayland
// 23.1 and later), or else the monitor model "XWAYLAND" that older
// Xwaylands report through the XFree86-VidModeExtension.
// Throws std::runtime_error when Tk has no display.
bool underXWayland();

// The same question about another connection, one that ignores X errors
// (of a process without Tk).
bool isXWayland(Display *display, int screen);

}  // namespace platform
