// X11: the note window is a normal managed top-level without decorations.
// An override-redirect window would never get the keyboard focus under a
// window manager, so instead of the Windows tool-window attribute we ask the
// window manager for no frame (_MOTIF_WM_HINTS) and for no taskbar or pager
// entry (_NET_WM_STATE_SKIP_TASKBAR / _SKIP_PAGER).
#ifndef _WIN32

#include "platform/tcl.hpp"
#include "platform/window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <unistd.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

Window wrapperOf(Tk_Window tkwin)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Tk_Display(tkwin), Tk_WindowId(tkwin), &root, &parent, &children, &count))
        throw std::runtime_error("cannot find the note window's wrapper window");
    if (children) XFree(children);
    return parent;
}

// Lets the window manager (and tools) tie the window to this process.
void setProcessId(Display *display, Window wrapper)
{
    long pid = static_cast<long>(getpid());
    XChangeProperty(display, wrapper, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
}

void setNoDecorations(Display *display, Window wrapper)
{
    // flags, functions, decorations, input mode, status
    long hints[5] = {2 /* MWM_HINTS_DECORATIONS */, 0, 0, 0, 0};
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, wrapper, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(hints), 5);
}

void sendSkipTaskbar(Display *display, Window wrapper)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = wrapper;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False));
    event.xclient.data.l[3] = 1;  // source: application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void onStructure(ClientData clientData, XEvent *event)
{
    if (event->type != MapNotify) return;
    auto tkwin = static_cast<Tk_Window>(clientData);
    Tk_ErrorHandler guard = Tk_CreateErrorHandler(Tk_Display(tkwin), -1, -1, -1, nullptr, nullptr);
    sendSkipTaskbar(Tk_Display(tkwin), wrapperOf(tkwin));
    Tk_DeleteErrorHandler(guard);
}

}  // namespace

void makeToolWindow(const char *path)
{
    tk::call({"wm", "withdraw", path});
    // The wrapper window exists once idle tasks have run, while the window
    // is still withdrawn: the hints must be on it before the first map.
    tk::evalConstant("update idletasks");
    Tk_Window tkwin = Tk_NameToWindow(tk::interp(), path, Tk_MainWindow(tk::interp()));
    if (!tkwin) throw tk::TclError(std::string("no window ") + path);
    Tk_MakeWindowExist(tkwin);
    setNoDecorations(Tk_Display(tkwin), wrapperOf(tkwin));
    setProcessId(Tk_Display(tkwin), wrapperOf(tkwin));
    Tk_CreateEventHandler(tkwin, StructureNotifyMask, onStructure, tkwin);
    // X11 has no tool-window attribute; the alpha applies where a compositor runs.
    tk::call({"wm", "attributes", path, "-alpha", "0.99"});
}

}  // namespace platform

#endif
