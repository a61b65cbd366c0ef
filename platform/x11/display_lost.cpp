// X11: Xlib calls the I/O error handler when the connection to the X
// server breaks, and ends the process once the handler returns. The
// command runs inside the handler; with the connection marked broken,
// Xlib sends nothing more to the server, and the text widget's content
// (what a save reads) lives in the process, not on the server.
#include "platform/display_lost.hpp"

#include "platform/tcl.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

namespace platform {
namespace {

std::string lostCommand;
XIOErrorHandler previousHandler = nullptr;
bool lost = false;

int onDisplayBroken(Display *display)
{
    // A second report while the command runs changes nothing.
    if (lost) return 0;
    lost = true;
    try {
        tk::call({lostCommand});
    } catch (const std::exception &error) {
        tk::reportError(error.what());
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
    lostCommand = command;
    XIOErrorHandler previous = XSetIOErrorHandler(onDisplayBroken);
    if (previous != onDisplayBroken) previousHandler = previous;
}

bool displayLost() { return lost; }

}  // namespace platform
