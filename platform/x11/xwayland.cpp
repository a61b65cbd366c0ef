#include "platform/x11/xwayland.hpp"

#include "platform/x11/desktop.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>
#include <tk.h>

#include <cstring>

namespace platform {
namespace {

bool hasExtension(Display *display, const char *name)
{
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error);
}

bool askServer(Display *display, int screen)
{
    if (hasExtension(display, "XWAYLAND")) return true;
    if (!hasExtension(display, "XFree86-VidModeExtension")) return false;
    XF86VidModeMonitor monitor{};
    // The server may refuse the request; an error is no XWayland.
    Tk_ErrorHandler ignore = Tk_CreateErrorHandler(display, -1, -1, -1, nullptr, nullptr);
    const bool answered = XF86VidModeGetMonitor(display, screen, &monitor);
    Tk_DeleteErrorHandler(ignore);
    if (!answered) return false;
    const bool xwayland = monitor.model && std::strcmp(monitor.model, "XWAYLAND") == 0;
    XFree(monitor.vendor);
    XFree(monitor.model);
    XFree(monitor.hsync);
    XFree(monitor.vsync);
    return xwayland;
}

}  // namespace

bool underXWayland()
{
    x11::Desktop &desktop = x11::Desktop::of("cannot ask the X server what it is");
    if (!desktop.xwayland)
        desktop.xwayland = askServer(desktop.display(), Tk_ScreenNumber(desktop.mainWindow()));
    return *desktop.xwayland;
}

}  // namespace platform
