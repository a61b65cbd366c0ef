// Windows: the program folder is flat, Scrivlet.exe beside tcl86.dll and
// tk86.dll, with the script folders in lib\. Tcl looks for its scripts in
// ..\lib\tcl8.6 relative to the executable, which from a flat folder is
// outside it, so start-up points it at lib\tcl8.6; Tk then finds lib\tk8.6
// through auto_path, which Tcl_Init fills from tcl_library.
#include "platform/tcl_library.hpp"

#include "platform/tcl.hpp"

#include <string>

namespace platform {

void pointTclAtProgramLibrary(Tcl_Interp *interp)
{
    const char *executable = Tcl_GetNameOfExecutable();
    if (!executable) return;
    const tk::Obj folder = tk::call({"file", "join", tk::call({"file", "dirname", tk::Obj(executable)}), "lib",
                                     "tcl8.6"});
    if (!tk::call({"file", "isfile", tk::call({"file", "join", folder, "init.tcl"})}).toBool()) return;
    if (!Tcl_SetVar2Ex(interp, "tcl_library", nullptr, folder.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw tk::TclError("cannot set tcl_library: " + tk::Obj(Tcl_GetObjResult(interp)).str());
}

void settleSystemEncoding(Tcl_Interp *interp)
{
    Tcl_DString name;
    Tcl_GetEncodingNameFromEnvironment(&name);
    const std::string encoding(Tcl_DStringValue(&name), Tcl_DStringLength(&name));
    Tcl_DStringFree(&name);
    if (Tcl_SetSystemEncoding(interp, encoding.c_str()) != TCL_OK)
        throw tk::TclError("cannot use the system encoding " + encoding + ": " +
                           tk::Obj(Tcl_GetObjResult(interp)).str());
}

}  // namespace platform
