/*
 * Tells XWayland from another X server by the signs askServer looks for in turn, the cheaper one
 * first. Both public functions end there: isXWayland asks again on each call, while underXWayland
 * keeps its answer in the desktop object, including a false that only means the question could not
 * be settled.
 */
#include "platform/x11/xwayland.hpp"

#include "platform/x11/desktop.hpp"
#include "platform/x11/x_libraries.hpp"

#include <tk.h>

#include <cstdio>
#include <string>

#include <cstring>

namespace platform {
namespace {

bool hasExtension(Display *display, const char *name)
{
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error);
}

// `tkDisplay`: the connection is Tk's, whose error handling catches the
// refusal; another connection has its own handler for it.
bool askServer(Display *display, int screen, bool tkDisplay)
{
    if (hasExtension(display, "XWAYLAND")) return true;
    if (!hasExtension(display, "XFree86-VidModeExtension")) return false;
    std::string why;
    // Loaded only at this point, so a server that has already given a clear answer maps no further
    // library.
    const x11::VidModeLibrary *vidMode = x11::vidModeLibrary(why);
    if (!vidMode) {
        std::fprintf(stderr, "scrivlet: cannot tell whether the X server is XWayland: %s\n", why.c_str());
        return false;
    }
    XF86VidModeMonitor monitor{};
    // The server may refuse the request; an error is no XWayland.
    Tk_ErrorHandler ignore = tkDisplay ? Tk_CreateErrorHandler(display, -1, -1, -1, nullptr, nullptr) : nullptr;
    // The call waits for the server's reply, so a refusal arrives while the handler above is still
    // installed.
    const bool answered = vidMode->XF86VidModeGetMonitor(display, screen, &monitor);
    if (ignore) Tk_DeleteErrorHandler(ignore);
    if (!answered) return false;
    const bool xwayland = monitor.model && std::strcmp(monitor.model, "XWAYLAND") == 0;
    // The library allocated these four for the caller. The model is compared before this, as it is
    // released here too.
    XFree(monitor.vendor);
    XFree(monitor.model);
    XFree(monitor.hsync);
    XFree(monitor.vsync);
    return xwayland;
}

}  // namespace

bool isXWayland(Display *display, int screen) { return askServer(display, screen, false); }

bool underXWayland()
{
    x11::Desktop &desktop = x11::Desktop::of("cannot ask the X server what it is");
    if (!desktop.xwayland)
        desktop.xwayland = askServer(desktop.display(), Tk_ScreenNumber(desktop.mainWindow()), true);
    return *desktop.xwayland;
}

}  // namespace platform
