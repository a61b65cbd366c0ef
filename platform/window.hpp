// Platform side of the note window: the borderless tool window, and (for the
// stacking tick) the desktop's foreground window.
#pragma once

#include <string>

namespace platform {

// Turns the freshly created, not yet mapped top-level window `path` into a
// borderless tool window with no taskbar button and an alpha of 0.99.
// On return the window is withdrawn; the caller shows it.
void makeToolWindow(const char *path);

}  // namespace platform
