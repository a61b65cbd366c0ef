// X11: Xlib calls the I/O error handler when the connection to the X
// server breaks, and ends the process once the handler returns. The
// command runs inside the handler; with the connection marked broken,
// Xlib sends nothing more to the server, and the text widget's content
// (what a save reads) lives in the process, not on the server.
#include "platform/display_lost.hpp"

#include "platform/tcl.hpp"
#include "platform/x11/desktop.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

namespace platform {
namespace {

// Xlib keeps one handler for the whole process; the one it had before ours.
XIOErrorHandler previousHandler = nullptr;

int onDisplayBroken(Display *display)
{
    x11::Desktop *desktop = x11::Desktop::find();
    if (desktop && !desktop->displayLostCommand.empty()) {
        // A second report while the command runs changes nothing.
        if (desktop->displayLost) return 0;
        desktop->displayLost = true;
        try {
            tk::call({desktop->displayLostCommand});
        } catch (const std::exception &error) {
            tk::reportError(error.what());
        }
    }
    // Xlib's own handler (or Tk's) names the display that went.
    if (previousHandler) previousHandler(display);
    std::fflush(stdout);
    std::fflush(stderr);
    // Nothing of the toolkit's clean-up may run: it would talk to the
    // display that is gone.
    ::_exit(1);
}

}  // namespace

void runOnDisplayLost(const char *command)
{
    x11::Desktop::of("cannot follow the display").displayLostCommand = command;
    XIOErrorHandler previous = XSetIOErrorHandler(onDisplayBroken);
    if (previous != onDisplayBroken) previousHandler = previous;
}

bool displayLost()
{
    const x11::Desktop *desktop = x11::Desktop::find();
    return desktop && desktop->displayLost;
}

}  // namespace platform
