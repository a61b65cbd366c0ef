// Bringing X windows forward through a Wayland compositor's list of
// windows, where the compositor takes the X server's activation request
// only as a wish for attention (wlroots compositors such as sway).
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

// In a Wayland session whose compositor keeps the list, activates
// `windows` (managed top-levels of `display`, a connection that ignores X
// errors) in this order through it, the last one ending up with the focus.
// Each window is told apart by a title of its own for that moment, and
// gets its own title back. False when there is no such list or the module
// cannot be loaded; a failure of the compositor's connection is thrown as
// std::runtime_error.
bool activateThroughCompositor(Display *display, const std::vector<Window> &windows);

}  // namespace platform::x11
