// The desktop's foreground window, as the stacking tick sees it: whether
// there is one, its title and whether it is maximised.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct ForegroundWindow {
    std::string title;  // UTF-8; empty when the window has no title
    bool maximised = false;
    // The user works in a window this program cannot see: in a Wayland
    // session an X client sees no native Wayland window, so "no X window is
    // active" means that one of those has the focus, and nobody tells its
    // title or state (both are left empty).
    bool unseen = false;
};

// The window that holds the foreground, or nullopt when none does: no
// window is active, the desktop itself is, or no window manager runs. In a
// Wayland session (the X server is XWayland) the answer comes from the
// compositor where it tells (platform/x11/compositor_foreground.hpp), and is
// otherwise an `unseen` window instead of none.
// Throws std::runtime_error naming the cause when the desktop cannot be asked.
std::optional<ForegroundWindow> foregroundWindow();

// The same answer for a caller that asks again and again: on X11 it comes
// from a cache that the desktop's property-change events keep current (an
// answer that nothing changed costs no request); on Windows it is
// foregroundWindow().
std::optional<ForegroundWindow> watchedForegroundWindow();

}  // namespace platform
