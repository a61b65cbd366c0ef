// The foreground window as a Wayland compositor tells it: in a Wayland
// session where the compositor keeps a list of its windows for task bars
// (wlroots: sway, labwc, wayfire, Hyprland), that list says which window is
// active, native or not, with its title and maximised state: the whole
// answer, as Windows gives it. KWin gives the same answer to a script the
// note loads into it; for an X window it leaves the answer to the X server.
#pragma once

#include "platform/foreground.hpp"

#include <chrono>
#include <optional>

namespace platform {

// Between two windows the compositor reports a moment with none active;
// that "none" counts only once it has lasted this long.
inline constexpr std::chrono::milliseconds compositorNoneDebounce{200};

// The compositor's answer: nullopt when it tells nothing (not a Wayland
// session, a compositor without the list, the module cannot be loaded, the
// script refused) or leaves it to the X server (an X window is active);
// otherwise the active window, or nullopt inside for none. The first call
// in a Wayland session loads the module (platform/modules/wayland/) and
// connects; a change the compositor reports brings the stacking tick
// forward. A failure is reported once on stderr, and the caller falls back
// on what X tells.
std::optional<std::optional<ForegroundWindow>> compositorForeground();

}  // namespace platform
