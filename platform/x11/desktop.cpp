/*
 * Makes the one desktop object of an interpreter, passes X events on to its parts, and tears both
 * down together. The object hangs on the interpreter as associated data, which is how later calls
 * find it again. Destroying the main window and deleting the interpreter both end in the same
 * deletion callback. Handlers are registered in the constructor and removed first in the
 * destructor, so no event reaches a desktop whose parts are going.
 */
#include "platform/x11/desktop.hpp"

#include "platform/tcl.hpp"

#include <exception>
#include <stdexcept>
#include <string>

namespace platform::x11 {
namespace {

constexpr const char *assocKey = "scrivlet::desktop";

}  // namespace

// Atom numbers belong to one X server, so these hold only for the main window's display.
Atoms::Atoms(Tk_Window mainWindow)
    : netWmState(Tk_InternAtom(mainWindow, "_NET_WM_STATE")),
      above(Tk_InternAtom(mainWindow, "_NET_WM_STATE_ABOVE")),
      below(Tk_InternAtom(mainWindow, "_NET_WM_STATE_BELOW")),
      restackWindow(Tk_InternAtom(mainWindow, "_NET_RESTACK_WINDOW")),
      activeWindow(Tk_InternAtom(mainWindow, "_NET_ACTIVE_WINDOW")),
      supportingWmCheck(Tk_InternAtom(mainWindow, "_NET_SUPPORTING_WM_CHECK")),
      windowType(Tk_InternAtom(mainWindow, "_NET_WM_WINDOW_TYPE")),
      windowTypeDesktop(Tk_InternAtom(mainWindow, "_NET_WM_WINDOW_TYPE_DESKTOP")),
      maximizedVert(Tk_InternAtom(mainWindow, "_NET_WM_STATE_MAXIMIZED_VERT")),
      maximizedHorz(Tk_InternAtom(mainWindow, "_NET_WM_STATE_MAXIMIZED_HORZ")),
      netWmName(Tk_InternAtom(mainWindow, "_NET_WM_NAME")),
      utf8String(Tk_InternAtom(mainWindow, "UTF8_STRING")),
      noteHidden(Tk_InternAtom(mainWindow, "_SCRIVLET_HIDDEN"))
{
}

Desktop &Desktop::of(const char *asking)
{
    if (Desktop *desktop = find()) return *desktop;
    Tcl_Interp *interp = tk::interp();
    Tk_Window mainWindow = interp ? Tk_MainWindow(interp) : nullptr;
    if (!mainWindow) throw std::runtime_error(std::string(asking) + ": Tk has no display");
    auto *desktop = new Desktop(interp, mainWindow);
    Tcl_SetAssocData(interp, assocKey, onInterpDeleted, desktop);
    return *desktop;
}

Desktop *Desktop::find()
{
    Tcl_Interp *interp = tk::interp();
    return interp ? static_cast<Desktop *>(Tcl_GetAssocData(interp, assocKey, nullptr)) : nullptr;
}

// The members initialise in the order the class declares them: display_ must stay declared before
// root_, which reads it.
Desktop::Desktop(Tcl_Interp *interp, Tk_Window mainWindow)
    : interp_(interp), mainWindow_(mainWindow), display_(Tk_Display(mainWindow)),
      root_(RootWindow(display_, Tk_ScreenNumber(mainWindow))), atoms_(mainWindow)
{
    Tk_CreateGenericHandler(onEvent, this);
    Tk_CreateEventHandler(mainWindow_, StructureNotifyMask, onMainWindowEvent, this);
}

Desktop::~Desktop()
{
    // Tk finds a handler by the same mask, function and client data it was created with, so these
    // calls must mirror the constructor's.
    Tk_DeleteEventHandler(mainWindow_, StructureNotifyMask, onMainWindowEvent, this);
    Tk_DeleteGenericHandler(onEvent, this);
    cancelTick();
    // The parts go in the reverse order of their making, the tick above first.
    mover.reset();
    selectionReader.reset();
    fileDrop.reset();
    compositor.reset();
    foreground.reset();
    stacking.reset();
}

// The only place that deletes a desktop; Tcl has already dropped the association, so find() gives
// null while the parts go.
void Desktop::onInterpDeleted(ClientData clientData, Tcl_Interp *)
{
    delete static_cast<Desktop *>(clientData);
}

// The program ends when its main window goes, mostly without deleting the
// interpreter: the parts go with the window, as the compositor keeps a
// loaded script until it is unloaded.
void Desktop::onMainWindowEvent(ClientData clientData, XEvent *event)
{
    if (event->type != DestroyNotify) return;
    // The object is gone once the association is deleted, so nothing may use `desktop` after that
    // call.
    auto *desktop = static_cast<Desktop *>(clientData);
    // Deleting the association runs onInterpDeleted.
    Tcl_DeleteAssocData(desktop->interp_, assocKey);
}

int Desktop::onEvent(ClientData clientData, XEvent *event)
{
    auto *self = static_cast<Desktop *>(clientData);
    // Generic handlers see the events of every display Tk has open in the process.
    if (event->xany.display != self->display_) return 0;
    switch (event->type) {
    case PropertyNotify:
    case SelectionNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case DestroyNotify:
    case ConfigureNotify: break;
    case EnterNotify:
        if (!self->mover) return 0;
        break;
    case ClientMessage: break;
    default: return 0;  // nothing any part follows
    }
    // An exception must not unwind through Tk's C code. One thrown by a part also skips the parts
    // after it, for this event only.
    try {
        if (self->stacking) stackingEvent(*self, *event);
        if (self->foreground) foregroundEvent(*self, *event);
        if (self->ownWindow.wrapper != None) ownWindowEvent(*self, *event);
        if (self->selectionReader) selectionEvent(*self, *event);
        if (self->mover) moverEvent(*self, *event);
        if (self->fileDrop) fileDropEvent(*self, *event);
    } catch (const std::exception &error) {
        tk::reportError(std::string("desktop event: ") + error.what());
    } catch (...) {
        tk::reportError("desktop event: cannot follow the desktop");
    }
    return 0;  // Tk handles the event as usual
}

}  // namespace platform::x11
