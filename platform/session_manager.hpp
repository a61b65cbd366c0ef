// X session management (XSMP): a desktop's session manager asks its
// clients to save their state before the session ends, and then to go.
#pragma once

namespace platform {

// Registers the process with the session manager that SESSION_MANAGER
// names, when one runs (nothing happens without it). From then on, at
// each SaveYourself the Tcl command `saveCommand` runs from the event loop
// and the manager is answered SaveYourselfDone (success when the command
// returned true); at Die `dieCommand` runs, which ends the process. The
// process tells the manager never to start it again at the next login
// (RestartStyleHint SmRestartNever): each note's autostart entry brings
// it back, and a second copy would be a second window on the same note.
// A manager that cannot be reached is reported on stderr. libSM and libICE
// are loaded only then; the Debian package depends on them. Nothing on Windows,
// whose end of the session is a message (session_end.hpp).
void joinSessionManager(const char *saveCommand, const char *dieCommand);

// Whether the process is registered with a session manager now.
bool inManagedSession();

}  // namespace platform
