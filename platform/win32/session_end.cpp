// Windows: Tk turns WM_QUERYENDSESSION, the end of the session, into the
// WM_SAVE_YOURSELF protocol of each top-level window, so the command is
// that protocol's handler (the process ends while the session waits for
// it, before WM_ENDSESSION). A console that closes, or the end of the
// session seen by a console program, calls the console control handler on
// a thread of its own: it hands the request to the event loop with
// Tcl_AsyncMark and waits there while the process ends.
#include "platform/session_end.hpp"

#include "platform/tcl.hpp"

#include <windows.h>

#include <string>

namespace platform {
namespace {

std::string endCommand;
Tcl_AsyncHandler asyncToken = nullptr;

void runEndCommand(ClientData)
{
    try {
        tk::call({endCommand});
    } catch (const std::exception &error) {
        tk::reportError(error.what());
    }
}

int onAsync(ClientData, Tcl_Interp *, int code)
{
    // Run as an event of its own, not in the middle of whatever Tcl was doing.
    Tcl_CreateTimerHandler(0, runEndCommand, nullptr);
    return code;
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        Tcl_AsyncMark(asyncToken);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Tcl_AsyncMark(asyncToken);
        // Returning lets Windows end the process at once; the command ends
        // it itself once the note is saved. Windows waits about 5 s.
        Sleep(4500);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void runOnSessionEnd(const char *command)
{
    endCommand = command;
    const std::vector<tk::Obj> children = tk::call({"winfo", "children", "."}).elements();
    std::vector<std::string> toplevels{"."};
    for (const tk::Obj &child : children)
        if (tk::call({"winfo", "toplevel", child}).str() == child.str()) toplevels.push_back(child.str());
    for (const std::string &window : toplevels) tk::call({"wm", "protocol", window, "WM_SAVE_YOURSELF", command});
    if (!asyncToken) {
        asyncToken = Tcl_AsyncCreate(onAsync, nullptr);
        SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
}

}  // namespace platform
