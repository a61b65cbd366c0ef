// X11: libSM over ICE. The ICE connection's socket is watched by Tcl's
// notifier, so the manager's messages are read from the event loop, and
// the callbacks run there too. libSM and libICE are loaded only when a
// session manager runs (x_libraries.hpp).
#include "platform/session_manager.hpp"

#include "platform/process.hpp"
#include "platform/tcl.hpp"
#include "platform/x11/x_libraries.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>

namespace platform {
namespace {

const x11::SessionLibrary *sm = nullptr;
SmcConn connection = nullptr;
int iceSocket = -1;
std::string saveCommandName;
std::string dieCommandName;

// ICE's own handler of a broken connection ends the process; a session
// manager that goes away only ends the managed session.
void onIceBroken(IceConn) {}

void leaveManager()
{
    if (iceSocket >= 0) Tcl_DeleteFileHandler(iceSocket);
    iceSocket = -1;
    if (connection) sm->SmcCloseConnection(connection, 0, nullptr);
    connection = nullptr;
}

// Runs one of our commands; a failure is reported and reads as false. The
// save command answers whether the note was kept; the die command's result
// means nothing (`answers` false).
bool runCommand(const std::string &command, bool answers)
{
    try {
        const tk::Obj result = tk::call({command});
        return !answers || result.toBool();
    } catch (const std::exception &error) {
        tk::reportError(error.what());
        return false;
    }
}

void onSaveYourself(SmcConn manager, SmPointer, int, Bool, int, Bool)
{
    const bool kept = runCommand(saveCommandName, true);
    sm->SmcSaveYourselfDone(manager, kept ? True : False);
}

void onDie(SmcConn, SmPointer)
{
    leaveManager();
    runCommand(dieCommandName, false);
}

void onSaveComplete(SmcConn, SmPointer) {}
void onShutdownCancelled(SmcConn, SmPointer) {}

void onIceReadable(ClientData, int)
{
    if (!connection) return;
    if (sm->IceProcessMessages(sm->SmcGetIceConnection(connection), nullptr, nullptr) == IceProcessMessagesIOError)
        leaveManager();
}

void setProperties(SmcConn manager)
{
    std::string program = runningExecutable().string();
    const passwd *user = getpwuid(getuid());
    std::string userName = user && user->pw_name ? user->pw_name : std::to_string(getuid());
    char never = SmRestartNever;

    SmPropValue programValue{static_cast<int>(program.size()), program.data()};
    SmPropValue userValue{static_cast<int>(userName.size()), userName.data()};
    SmPropValue hintValue{1, &never};
    SmProp programProp{const_cast<char *>(SmProgram), const_cast<char *>(SmARRAY8), 1, &programValue};
    SmProp userProp{const_cast<char *>(SmUserID), const_cast<char *>(SmARRAY8), 1, &userValue};
    // The command a manager would run: never, by the hint below, but the
    // protocol asks for it.
    SmProp restartProp{const_cast<char *>(SmRestartCommand), const_cast<char *>(SmLISTofARRAY8), 1, &programValue};
    SmProp cloneProp{const_cast<char *>(SmCloneCommand), const_cast<char *>(SmLISTofARRAY8), 1, &programValue};
    SmProp hintProp{const_cast<char *>(SmRestartStyleHint), const_cast<char *>(SmCARD8), 1, &hintValue};
    SmProp *properties[] = {&programProp, &userProp, &restartProp, &cloneProp, &hintProp};
    sm->SmcSetProperties(manager, static_cast<int>(std::size(properties)), properties);
}

}  // namespace

void joinSessionManager(const char *saveCommand, const char *dieCommand)
{
    const char *address = std::getenv("SESSION_MANAGER");
    if (!address || !*address || connection) return;
    std::string notLoaded;
    sm = x11::sessionLibrary(notLoaded);
    if (!sm) {
        tk::reportError(std::string("cannot join the session manager at ") + address + ": " + notLoaded);
        return;
    }
    saveCommandName = saveCommand;
    dieCommandName = dieCommand;
    sm->IceSetIOErrorHandler(onIceBroken);

    SmcCallbacks callbacks{};
    callbacks.save_yourself.callback = onSaveYourself;
    callbacks.die.callback = onDie;
    callbacks.save_complete.callback = onSaveComplete;
    callbacks.shutdown_cancelled.callback = onShutdownCancelled;
    char *clientId = nullptr;
    char why[256] = "";
    connection = sm->SmcOpenConnection(nullptr, nullptr, SmProtoMajor, SmProtoMinor,
                                   SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                                       SmcShutdownCancelledProcMask,
                                   &callbacks, nullptr, &clientId, sizeof why, why);
    if (!connection) {
        tk::reportError(std::string("cannot join the session manager at ") + address + ": " +
                        (*why ? why : "no answer"));
        return;
    }
    std::free(clientId);
    setProperties(connection);
    iceSocket = sm->IceConnectionNumber(sm->SmcGetIceConnection(connection));
    Tcl_CreateFileHandler(iceSocket, TCL_READABLE, onIceReadable, nullptr);
}

bool inManagedSession() { return connection != nullptr; }

}  // namespace platform
