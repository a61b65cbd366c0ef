// Windows: the display monitors, in virtual-screen pixels.
#include "platform/monitors.hpp"

#include <windows.h>

namespace platform {
namespace {

BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data)
{
    // Edges become position and size: a monitor spanning -1920 to 0 is stored with left -1920 and
    // width 1920.
    reinterpret_cast<std::vector<ScreenArea> *>(data)->push_back(
        {rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
    // FALSE would end the enumeration after this monitor.
    return TRUE;
}

}  // namespace

std::vector<ScreenArea> monitorAreas()
{
    std::vector<ScreenArea> areas;
    // The callback runs before this call returns, so passing the local vector's address is sound.
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

}  // namespace platform
