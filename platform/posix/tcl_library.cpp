// Linux: Tcl finds the system's scripts and encoding by itself.
#include "platform/tcl_library.hpp"

namespace platform {

void pointTclAtProgramLibrary(Tcl_Interp *) {}

void settleSystemEncoding(Tcl_Interp *) {}

}  // namespace platform
