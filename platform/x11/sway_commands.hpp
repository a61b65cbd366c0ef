// sway's own commands, for what it does not take from an X client: sway
// 1.7 places every floating X window in the middle of the screen, whatever
// place the window asks for (USPosition, configure requests), but moves
// one when told through its IPC socket ($SWAYSOCK), which it gives every
// program it starts.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// True in a sway session: $SWAYSOCK names the socket and the X server is
// XWayland. Asked once per process.
bool underSway();

// Moves the X top-level `window` (the one sway manages) so that its
// top-left corner is at (x, y) of the X screen. False when sway refuses
// (it does not manage the window yet: a window just mapped reaches sway a
// moment later). Throws std::runtime_error naming what failed when sway's
// socket cannot be used.
bool swayMoveWindow(Window window, long long x, long long y);

}  // namespace platform::x11
