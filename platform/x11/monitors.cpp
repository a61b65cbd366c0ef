// X11: XRRGetMonitors, the monitors as the desktop arranges them (an
// unplugged one is gone, a changed resolution shows).
#include "platform/monitors.hpp"

#include "platform/tcl.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <tk.h>

namespace platform {

std::vector<ScreenArea> monitorAreas()
{
    const Tk_Window main = Tk_MainWindow(tk::interp());
    Display *display = Tk_Display(main);
    const Window root = RootWindow(display, Tk_ScreenNumber(main));
    std::vector<ScreenArea> areas;
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        int count = 0;
        if (XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i)
                if (monitors[i].width > 0 && monitors[i].height > 0)
                    areas.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
            XRRFreeMonitors(monitors);
        }
    }
    if (areas.empty()) {
        Screen *screen = ScreenOfDisplay(display, Tk_ScreenNumber(main));
        areas.push_back({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
    }
    return areas;
}

}  // namespace platform
