// The end of the session, or a request to stop the process, reaches the
// program as a command run from the event loop, never from inside a signal
// handler or another thread.
#pragma once

namespace platform {

// From now on runs the Tcl command `command` (a name in our own source)
// from the event loop when the process is asked to end: on POSIX at
// SIGTERM (logging out), SIGHUP (the terminal closed) and SIGINT (Ctrl+C);
// on Windows at the end of the session and when the console closes. The
// command is expected to end the process. Call once, after the windows
// exist.
void runOnSessionEnd(const char *command);

}  // namespace platform
