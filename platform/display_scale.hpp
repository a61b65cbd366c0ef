// The scale the desktop asks its programs to draw at.
#pragma once

#include <optional>

namespace platform {

// The desktop's resolution in dots per inch (96 is unscaled), or nothing
// when the desktop names none. X11: "Xft.dpi" from the X resources that the
// desktop sets on the root window (GNOME, KDE and XFCE set 192 at 200 %),
// else GDK_SCALE times 96. Windows scales the program by itself, so there
// it is always nothing.
std::optional<double> desktopDpi();

}  // namespace platform
