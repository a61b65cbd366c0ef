// Where Tcl finds its own scripts, and which encoding it takes for the
// system's. Start-up calls the first before Tcl_Init and the second after.
#pragma once

#include <tcl.h>

namespace platform {

// On Windows the program folder holds Tcl's and Tk's scripts in
// lib\tcl8.6 and lib\tk8.6 beside the executable, where Tcl does not look
// by itself; points Tcl there when they are present. Nothing on Linux,
// where Tcl knows the system's own copy.
void pointTclAtProgramLibrary(Tcl_Interp *interp);

// On Windows Tcl chose the system encoding before it could read its
// encoding files, so it settled for a stand-in; chooses again (the ANSI
// code page) now that they are found. Nothing on Linux. Throws
// tk::TclError when the encoding cannot be set.
void settleSystemEncoding(Tcl_Interp *interp);

}  // namespace platform
