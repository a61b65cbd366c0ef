// X11: XRRGetMonitors, the monitors as the desktop arranges them (an
// unplugged one is gone, a changed resolution shows).
#include "platform/monitors.hpp"

#include "platform/tcl.hpp"
#include "platform/x11/x_libraries.hpp"

#include <tk.h>

#include <cstdio>
#include <string>

namespace platform {

std::vector<ScreenArea> monitorAreas()
{
    const Tk_Window main = Tk_MainWindow(tk::interp());
    Display *display = Tk_Display(main);
    const Window root = RootWindow(display, Tk_ScreenNumber(main));
    std::vector<ScreenArea> areas;
    int eventBase = 0, errorBase = 0;
    std::string why;
    const x11::RandrLibrary *randr = x11::randrLibrary(why);
    // Without XRandR the whole screen is the one monitor, as on a server
    // without the extension.
    if (!randr) std::fprintf(stderr, "scrivlet: cannot ask for the monitors: %s\n", why.c_str());
    if (randr && randr->XRRQueryExtension(display, &eventBase, &errorBase)) {
        int count = 0;
        if (XRRMonitorInfo *monitors = randr->XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i)
                if (monitors[i].width > 0 && monitors[i].height > 0)
                    areas.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
            randr->XRRFreeMonitors(monitors);
        }
    }
    if (areas.empty()) {
        Screen *screen = ScreenOfDisplay(display, Tk_ScreenNumber(main));
        areas.push_back({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
    }
    return areas;
}

}  // namespace platform
