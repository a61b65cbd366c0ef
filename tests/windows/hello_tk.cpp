// Smallest Windows program that embeds Tcl/Tk the way Scrivlet does: starts
// Tcl and Tk, shows a toplevel titled "scrivlet-hello-tk" holding a text
// widget with the focus, and after a delay prints what was typed and exits.
//
//   hello_tk.exe [seconds [--tcl-search-only]]
//
// seconds defaults to 2. --tcl-search-only leaves finding the Tcl scripts to
// Tcl alone, for checking a folder layout.
//
// Output lines on stdout: "tcl_library <dir>", "tk_library <dir>",
// "windowingsystem <name>", "encoding <name>", "msgcat <version>" and, at the
// end, "typed <text>".
// Any failure: one line on stderr and exit status 1.

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

Tcl_Interp *interp = nullptr;

[[noreturn]] void fail(std::string_view what)
{
    std::fprintf(stderr, "hello_tk: %.*s failed: %s\n", static_cast<int>(what.size()), what.data(),
                 interp ? Tcl_GetStringResult(interp) : "no interpreter");
    std::exit(1);
}

// Runs one Tcl command given as a list of words; returns its result.
std::string call(std::initializer_list<std::string_view> words)
{
    Tcl_Obj *objv[16];
    int objc = 0;
    for (std::string_view w : words) {
        objv[objc] = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
        Tcl_IncrRefCount(objv[objc]);
        ++objc;
    }
    int code = Tcl_EvalObjv(interp, objc, objv, TCL_EVAL_GLOBAL);
    for (int i = 0; i < objc; ++i) {
        Tcl_DecrRefCount(objv[i]);
    }
    if (code != TCL_OK) {
        fail(*words.begin());
    }
    return Tcl_GetStringResult(interp);
}

// Tcl looks for its scripts in ../lib/tcl8.6 relative to the DLL and the
// executable. A program folder that keeps lib/ beside the executable says
// so here, before Tcl_Init; Tk then finds lib/tk8.6 through auto_path.
// Returns whether it did.
bool preferLibraryBesideExecutable()
{
    const char *exe = Tcl_GetNameOfExecutable();
    if (!exe) {
        return false;
    }
    std::string dir = call({"file", "join", call({"file", "dirname", exe}), "lib", "tcl8.6"});
    if (call({"file", "isfile", call({"file", "join", dir, "init.tcl"})}) == "1") {
        Tcl_Obj *value = Tcl_NewStringObj(dir.data(), static_cast<int>(dir.size()));
        if (!Tcl_SetVar2Ex(interp, "tcl_library", nullptr, value, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
            fail("setting tcl_library");
        }
        return true;
    }
    return false;
}

// Tcl_FindExecutable chose the system encoding before Tcl could see
// lib/tcl8.6/encoding, so it fell back to iso8859-1; choose again now that
// Tcl_Init has added that folder to the encoding search path.
void settleSystemEncoding()
{
    Tcl_DString name;
    Tcl_GetEncodingNameFromEnvironment(&name);
    int code = Tcl_SetSystemEncoding(interp, Tcl_DStringValue(&name));
    Tcl_DStringFree(&name);
    if (code != TCL_OK) {
        fail("Tcl_SetSystemEncoding");
    }
}

int finish(ClientData, Tcl_Interp *, int, Tcl_Obj *const[])
{
    std::printf("typed %s\n", call({".hello.text", "get", "1.0", "end-1c"}).c_str());
    std::fflush(stdout);
    call({"destroy", "."});
    return TCL_OK;
}

} // namespace

int main(int argc, char **argv)
{
    std::string delayMs = std::to_string(argc > 1 ? std::atoi(argv[1]) * 1000 : 2000);

    Tcl_FindExecutable(argv[0]);
    interp = Tcl_CreateInterp();
    if (!interp) {
        fail("Tcl_CreateInterp");
    }
    bool pointed = !(argc > 2 && std::string_view(argv[2]) == "--tcl-search-only") &&
                   preferLibraryBesideExecutable();
    if (Tcl_Init(interp) != TCL_OK) {
        fail("Tcl_Init");
    }
    if (pointed) {
        settleSystemEncoding();
    }
    if (Tk_Init(interp) != TCL_OK) {
        fail("Tk_Init");
    }

    std::printf("tcl_library %s\n", call({"info", "library"}).c_str());
    std::printf("tk_library %s\n", call({"set", "tk_library"}).c_str());
    std::printf("windowingsystem %s\n", call({"tk", "windowingsystem"}).c_str());
    std::printf("encoding %s\n", call({"encoding", "system"}).c_str());
    std::printf("msgcat %s\n", call({"package", "require", "msgcat"}).c_str());
    std::fflush(stdout);

    call({"wm", "withdraw", "."});
    call({"toplevel", ".hello"});
    call({"wm", "title", ".hello", "scrivlet-hello-tk"});
    call({"wm", "geometry", ".hello", "310x310+40+40"});
    call({"text", ".hello.text", "-undo", "1"});
    call({"pack", ".hello.text", "-fill", "both", "-expand", "1"});
    call({"focus", "-force", ".hello.text"});

    if (!Tcl_CreateObjCommand(interp, "helloFinish", finish, nullptr, nullptr)) {
        fail("Tcl_CreateObjCommand");
    }
    call({"after", delayMs, "helloFinish"});

    Tk_MainLoop();
    Tcl_DeleteInterp(interp);
    return 0;
}
