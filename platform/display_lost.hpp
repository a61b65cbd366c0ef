// The X server's end is the end of the session too: most desktops end
// their X clients at logout by closing the display, and on a Wayland
// desktop every X client loses its display when XWayland ends. No signal
// comes then; the broken connection is all there is.
#pragma once

namespace platform {

// From now on, when the connection to the display breaks, runs the Tcl
// command `command` (a name in our own source) at once, from inside the
// toolkit's report of the broken connection, and then ends the process.
// The display is gone by then: the command must make no request to it.
// Installed through Xlib's XSetIOErrorHandler, chained to the handler that
// was there before (Tk's, or Xlib's own, which names the display). Windows
// has no such end: the end of the session arrives as a message there
// (session_end.hpp), so this does nothing on Windows.
void runOnDisplayLost(const char *command);

// True once the display connection broke (always false on Windows).
bool displayLost();

}  // namespace platform
