// X11: the note's first place is a user-specified position (USPosition in
// WM_NORMAL_HINTS, which Tk sets for `wm positionfrom user` before the
// first map), and the title-bar drag is the window manager's own move,
// asked for the way the EWMH describes (_NET_WM_MOVERESIZE with the
// pointer given up), where the window manager lists it in _NET_SUPPORTED.
// Its move ends when it gives the pointer back: the window under the
// pointer then gets an EnterNotify of mode NotifyUngrab.
//
// sway takes neither a place nor a configure request from an X window
// (sway_commands.hpp): there the window is moved through sway's IPC, once
// it is mapped and whenever the drag moves it.

#include "platform/window_placement.hpp"

#include "platform/tcl.hpp"
#include "platform/x11/desktop.hpp"
#include "platform/x11/foreground_cache.hpp"
#include "platform/x11/sway_commands.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

constexpr long moveResizeMove = 8;  // _NET_WM_MOVERESIZE_MOVE
constexpr long sourceApplication = 1;

Tk_Window windowOf(const char *path)
{
    Tcl_Interp *interp = tk::interp();
    Tk_Window main = interp ? Tk_MainWindow(interp) : nullptr;
    Tk_Window tkwin = main ? Tk_NameToWindow(interp, path, main) : nullptr;
    if (!tkwin) throw tk::TclError(std::string("bad window path name \"") + path + "\"");
    return tkwin;
}

Tk_Window toplevelOf(Tk_Window tkwin)
{
    while (tkwin && !Tk_IsTopLevel(tkwin)) tkwin = Tk_Parent(tkwin);
    if (!tkwin) throw std::runtime_error("the widget has no top-level window");
    return tkwin;
}

// The toolkit's wrapper of a top-level: the window the window manager manages.
Window wrapperOf(Tk_Window toplevel)
{
    Tk_MakeWindowExist(toplevel);
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Tk_Display(toplevel), Tk_WindowId(toplevel), &root, &parent, &children, &count))
        throw std::runtime_error("cannot find the window's wrapper window");
    if (children) XFree(children);
    return parent;
}

bool windowManagerMoves(x11::Desktop &desktop)
{
    Display *display = desktop.display();
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom moveResize = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, desktop.root(), supported, 0, 4096, False, XA_ATOM, &type, &format, &count,
                           &bytesAfter, &data) == Success &&
        data && format == 32) {
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        found = std::find(atoms, atoms + count, moveResize) != atoms + count;
    }
    if (data) XFree(data);
    return found && windowManagerRuns();
}

// ---- sway: placed through its IPC once mapped ------------------------------

struct SwayPlace {
    Tk_Window toplevel;
    long long x, y;
    bool pending = true;  // to be moved once sway manages it
};

void onPlacedStructure(ClientData clientData, XEvent *event)
{
    auto *place = static_cast<SwayPlace *>(clientData);
    try {
        switch (event->type) {
        case DestroyNotify:
            Tk_DeleteEventHandler(place->toplevel, StructureNotifyMask, onPlacedStructure, place);
            delete place;
            return;
        case UnmapNotify: {
            // Mapped again later, it goes back where it was.
            Display *display = Tk_Display(place->toplevel);
            int x = 0, y = 0;
            Window child = None;
            if (XTranslateCoordinates(display, wrapperOf(place->toplevel),
                                      RootWindow(display, Tk_ScreenNumber(place->toplevel)), 0, 0, &x, &y, &child)) {
                place->x = x;
                place->y = y;
            }
            place->pending = true;
            return;
        }
        case MapNotify:
        case ConfigureNotify:
            // sway manages a window a moment after it is mapped, and
            // places it then: the place is asked for until sway takes it.
            if (place->pending && Tk_IsMapped(place->toplevel))
                place->pending = !x11::swayMoveWindow(wrapperOf(place->toplevel), place->x, place->y);
            return;
        default: return;
        }
    } catch (const std::exception &error) {
        place->pending = false;
        tk::reportError(std::string("cannot place the note window: ") + error.what());
    }
}

}  // namespace

// ---- the window manager's move ----------------------------------------------

namespace x11 {

class WindowMover {
public:
    WindowMover(Desktop &desktop, Tk_Window toplevel, Window wrapper, std::string ended)
        : desktop_(desktop), toplevel_(toplevel), wrapper_(wrapper), ended_(std::move(ended))
    {
    }

    void onEvent(const XEvent &event)
    {
        if (event.type == EnterNotify && event.xcrossing.mode == NotifyUngrab && !ending_) {
            // The pointer came back from the window manager into our top-level.
            Tk_Window entered = Tk_IdToWindow(desktop_.display(), event.xcrossing.window);
            // Any window of the top-level, its wrapper among them.
            while (entered && entered != toplevel_) entered = Tk_Parent(entered);
            if (!entered) return;
            ending_ = true;
            // The window manager may tell the window's last place only
            // after it let the pointer go: until the toolkit knows it, the
            // end waits for that news.
            if (!toolkitKnowsPlace()) return;
        } else if (!(event.type == ConfigureNotify && ending_ && event.xconfigure.window == wrapper_)) {
            return;
        }
        // Run once the toolkit has handled this event.
        Tcl_DoWhenIdle(runEnded, new std::string(ended_));
        desktop_.mover.reset();  // this object goes here
    }

private:
    bool toolkitKnowsPlace() const
    {
        int x = 0, y = 0, knownX = 0, knownY = 0;
        Window child = None;
        Display *display = desktop_.display();
        if (!XTranslateCoordinates(display, Tk_WindowId(toplevel_), desktop_.root(), 0, 0, &x, &y, &child))
            return true;
        Tk_GetRootCoords(toplevel_, &knownX, &knownY);
        return x == knownX && y == knownY;
    }

    static void runEnded(ClientData clientData)
    {
        const std::unique_ptr<std::string> ended(static_cast<std::string *>(clientData));
        try {
            tk::call({*ended});
        } catch (const std::exception &error) {
            tk::reportError(error.what());
        }
    }

    Desktop &desktop_;
    Tk_Window toplevel_;
    Window wrapper_;
    std::string ended_;
    bool ending_ = false;  // the pointer is back; the place is still to come
};

void PartDeleter::operator()(WindowMover *part) const { delete part; }

void moverEvent(Desktop &desktop, const XEvent &event) { desktop.mover->onEvent(event); }

}  // namespace x11

void placeWindow(const char *path, int width, int height, int x, int y)
{
    tk::call({"wm", "geometry", path,
              std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y)});
    tk::call({"wm", "positionfrom", path, "user"});
    if (x11::underSway()) {
        Tk_Window toplevel = windowOf(path);
        Tk_CreateEventHandler(toplevel, StructureNotifyMask, onPlacedStructure, new SwayPlace{toplevel, x, y});
    }
}

bool beginWindowMove(const char *pressed, long long rootX, long long rootY, const char *ended)
{
    x11::Desktop &desktop = x11::Desktop::of("cannot move the window");
    if (!windowManagerMoves(desktop)) return false;
    Tk_Window toplevel = toplevelOf(windowOf(pressed));
    Display *display = desktop.display();
    // The window manager takes the pointer only once we have let it go.
    XUngrabPointer(display, CurrentTime);
    const Window wrapper = wrapperOf(toplevel);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = wrapper;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(rootX);
    event.xclient.data.l[1] = static_cast<long>(rootY);
    event.xclient.data.l[2] = moveResizeMove;
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = sourceApplication;
    XSendEvent(display, desktop.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    desktop.mover.reset(new x11::WindowMover(desktop, toplevel, wrapper, ended));
    return true;
}

void moveWindow(const char *path, long long x, long long y)
{
    if (x11::underSway()) {
        // A refusal leaves the window where it is, as a move the window
        // manager ignores would.
        x11::swayMoveWindow(wrapperOf(windowOf(path)), x, y);
        return;
    }
    tk::call({"wm", "geometry", path, "+" + std::to_string(x) + "+" + std::to_string(y)});
}

void makeDialogOf(const char *dialog, const char *owner)
{
    tk::call({"wm", "transient", dialog, owner});
    tk::call({"wm", "attributes", dialog, "-type", "dialog"});
}

}  // namespace platform
