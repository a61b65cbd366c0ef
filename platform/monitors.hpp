// The screens the display shows now, for placing a window where it can be
// seen.
#pragma once

#include <vector>

namespace platform {

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenArea &) const = default;
};

// The monitors of the toolkit's display, in root-window pixels: the
// XRandR monitors on X11 (the whole screen when the server reports none),
// the display monitors on Windows.
std::vector<ScreenArea> monitorAreas();

}  // namespace platform
