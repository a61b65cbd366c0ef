// X11: the note window is a normal managed top-level without decorations.
// An override-redirect window would never get the keyboard focus under a
// window manager, so instead of the Windows tool-window attribute we ask the
// window manager for no frame (_MOTIF_WM_HINTS, every function kept) and
// for no taskbar or pager entry (_NET_WM_STATE_SKIP_TASKBAR / _SKIP_PAGER).
//
// The stacking actions go to the window manager as requests that the common
// window managers carry out without activating the note or flagging it as
// demanding attention:
// - always-on-top is the EWMH ABOVE state, set and cleared through the
//   _NET_WM_STATE client message (setting it also clears BELOW);
// - raise is the ABOVE state set afresh: entering the always-on-top layer
//   puts a window at its top under every one of them, whereas a configure
//   request to raise activates the window under some (xfwm4) and flags it
//   as demanding attention under others (metacity, icewm);
// - lower is sent twice, as a _NET_RESTACK_WINDOW request made the way a
//   pager makes it and as a configure request to stack below: metacity
//   ignores the second from a window the user has not touched lately,
//   xfwm4 ignores the first, and fluxbox takes the first only relative to
//   a sibling.
// The window's state is followed through events on Tk's connection: its
// _NET_WM_STATE from PropertyNotify, its mapping from Tk, and its place in
// the stacking order from ConfigureNotify on the window manager's frame, so
// that a tick whose actions already hold sends nothing. Each of those
// changes also brings the next tick forward (platform/stacking_tick.hpp).

#include "platform/note_windows.hpp"
#include "platform/stacking_tick.hpp"
#include "platform/tcl.hpp"
#include "platform/window.hpp"
#include "platform/x11/desktop.hpp"
#include "platform/x11/foreground_cache.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    // flags, functions, decorations, input mode, status. Every function
    // stays the window manager's to offer: given decorations alone, some
    // (mutter) take the window for one without functions and refuse to
    // minimise it.
    constexpr long functionsGiven = 1, decorationsGiven = 2, allFunctions = 1;
    long hints[5] = {functionsGiven | decorationsGiven, allFunctions, 0, 0, 0};
    Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, wrapper, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(hints), 5);
}

// An EWMH client message about `window`, sent to the window manager
// through the root window as the EWMH asks.
void sendToWindowManager(Display *display, Window root, Window window, Atom type, std::array<long, 5> data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void sendSkipTaskbar(Display *display, Window wrapper)
{
    sendToWindowManager(display, DefaultRootWindow(display), wrapper, XInternAtom(display, "_NET_WM_STATE", False),
                        {1 /* _NET_WM_STATE_ADD */,
                         static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False)),
                         static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)),
                         1 /* source: application */, 0});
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

// ---- stacking --------------------------------------------------------------

namespace x11 {

namespace {

using Clock = std::chrono::steady_clock;
// A restack of the frame this soon after a request of ours is taken as the
// window manager carrying the request out, not as someone moving the window.
constexpr auto answerTime = std::chrono::milliseconds(1000);

constexpr long stateRemove = 0, stateAdd = 1;
constexpr long sourceApplication = 1, sourcePager = 2;

}  // namespace

// The note window's place and state, as the window manager reports them.
class StackingTracker {
public:
    StackingTracker(Desktop &desktop, Tk_Window toplevel)
        : desktop_(desktop), toplevel_(toplevel), display_(desktop.display()),
          root_(RootWindow(display_, Tk_ScreenNumber(toplevel))), window_(Tk_WindowId(toplevel)),
          wrapper_(wrapperOf(toplevel)), netWmState_(desktop.atoms().netWmState), above_(desktop.atoms().above),
          below_(desktop.atoms().below), restack_(desktop.atoms().restackWindow)
    {
    }
    StackingTracker(const StackingTracker &) = delete;
    StackingTracker &operator=(const StackingTracker &) = delete;

    bool tracks(Tk_Window toplevel) const { return toplevel == toplevel_ && Tk_WindowId(toplevel) == window_; }

    void apply(const char *path, std::span<const StackingAction> actions);
    void onEvent(const XEvent &event);

private:
    void readState();
    void findFrame();
    void sendState(long action, Atom state);
    void lower();
    void sent() { lastRequest_ = Clock::now(); }
    // The last tick put the note in the always-on-top layer, and it is there.
    bool staysOnTop() const
    {
        return stateKnown_ && isAbove_ &&
               std::find(actions_.begin(), actions_.end(), StackingAction::topmostOn) != actions_.end();
    }

    Desktop &desktop_;
    Tk_Window toplevel_;
    Display *display_;
    Window root_, window_, wrapper_;
    Atom netWmState_, above_, below_, restack_;

    std::vector<StackingAction> actions_;  // the actions of the last tick
    bool stateKnown_ = false;
    bool isAbove_ = false, isBelow_ = false;
    bool frameKnown_ = false;
    Window frame_ = None;
    bool siblingKnown_ = false;
    Window sibling_ = None;   // the window just below the frame
    bool placed_ = false;     // the last raise or lower still holds
    bool showAsked_ = false;  // shown again since the window was last (un)mapped
    Clock::time_point lastRequest_{};
    Clock::time_point lastFlushed_{};
};

void PartDeleter::operator()(StackingTracker *part) const { delete part; }

void stackingEvent(Desktop &desktop, const XEvent &event) { desktop.stacking->onEvent(event); }

void StackingTracker::onEvent(const XEvent &event)
{
    // Whether the event tells of a change that the next tick must look at.
    bool changed = false;
    Milliseconds settle{0};
    switch (event.type) {
    case PropertyNotify:
        if (event.xproperty.window == wrapper_ && event.xproperty.atom == netWmState_) {
            stateKnown_ = false;
            changed = true;
        }
        break;
    case MapNotify:
    case UnmapNotify:
        if (event.xany.window == wrapper_) {
            // The window manager places a window it maps anew; one it
            // unmaps may be shown again.
            placed_ = false;
            showAsked_ = false;
            changed = true;
            // A window shown again (un-minimised) is mostly activated right
            // after: a tick before that would still see the window in
            // front before it and could lower the note the user just
            // brought up, and nothing raises it again once it is active.
            if (event.type == MapNotify) settle = pollingTickInterval;
        }
        break;
    case ReparentNotify:
        if (event.xreparent.window == wrapper_) {
            frameKnown_ = false;
            changed = true;
        }
        break;
    case DestroyNotify:
        if (frameKnown_ && event.xdestroywindow.window == frame_) {
            frameKnown_ = false;
            changed = true;
        }
        break;
    case ConfigureNotify:
        if (frameKnown_ && event.xconfigure.window == frame_ &&
            event.xconfigure.event == frame_) {
            const Window sibling = event.xconfigure.above;
            // With the sibling not yet known, any restack long after our
            // last request counts as someone else's.
            // A note that stays on top shares the always-on-top layer with
            // the other notes: another one raised over it is no reason to
            // raise it again, or every note at the shown desktop would
            // answer every other's raise with its own, without end.
            if ((!siblingKnown_ || sibling != sibling_) &&
                Clock::now() - lastRequest_ > answerTime && !staysOnTop()) {
                placed_ = false;  // restacked by someone else
                changed = true;
                settle = pollingTickInterval;  // as a click raises it before activating it
            }
            sibling_ = sibling;
            siblingKnown_ = true;
        }
        break;
    default: break;
    }
    if (changed) desktop_.stackingInputChanged(settle);
}

void StackingTracker::readState()
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char *data = nullptr;
    Tk_ErrorHandler ignore = Tk_CreateErrorHandler(display_, -1, -1, -1, nullptr, nullptr);
    int status = XGetWindowProperty(display_, wrapper_, netWmState_, 0, 1024, False, XA_ATOM, &type, &format,
                                    &count, &bytesAfter, &data);
    Tk_DeleteErrorHandler(ignore);
    isAbove_ = isBelow_ = false;
    if (status == Success && data && format == 32) {
        auto *atoms = reinterpret_cast<unsigned long *>(data);
        isAbove_ = std::find(atoms, atoms + count, above_) != atoms + count;
        isBelow_ = std::find(atoms, atoms + count, below_) != atoms + count;
    }
    if (data) XFree(data);
    stateKnown_ = true;
}

// The frame is the root's child that holds the wrapper: the window manager's
// decoration window, or the wrapper itself where nobody reparents it.
void StackingTracker::findFrame()
{
    Window window = wrapper_;
    for (;;) {
        Window rootOut = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &rootOut, &parent, &children, &count))
            throw std::runtime_error("cannot find the note window's frame");
        if (children) XFree(children);
        if (parent == root_ || parent == None) break;
        window = parent;
    }
    if (window != frame_ || !frameKnown_) {
        if (!Tk_IdToWindow(display_, window)) {
            Tk_ErrorHandler ignore = Tk_CreateErrorHandler(display_, -1, -1, -1, nullptr, nullptr);
            XSelectInput(display_, window, StructureNotifyMask);
            Tk_DeleteErrorHandler(ignore);
        }
        frame_ = window;
        siblingKnown_ = false;
    }
    frameKnown_ = true;
}

void StackingTracker::sendState(long action, Atom state)
{
    sendToWindowManager(display_, root_, wrapper_, netWmState_, {action, static_cast<long>(state), 0, sourceApplication, 0});
    sent();
}

void StackingTracker::lower()
{
    // No sibling: the bottom.
    sendToWindowManager(display_, root_, wrapper_, restack_, {sourcePager, None, Below, 0, 0});
    XWindowChanges changes{};
    changes.stack_mode = Below;
    XConfigureWindow(display_, wrapper_, CWStackMode, &changes);
    sent();
}

void StackingTracker::apply(const char *path, std::span<const StackingAction> actions)
{
    if (!std::equal(actions.begin(), actions.end(), actions_.begin(), actions_.end())) {
        actions_.assign(actions.begin(), actions.end());
        placed_ = false;
    }
    if (!stateKnown_) readState();
    // A change of the ABOVE state moves the window to another layer, where
    // the window manager places it anew: a lower done before it in the same
    // tick is done once more after it.
    bool loweredThisTick = false, layerChanged = false, raisedByAbove = false;
    for (StackingAction action : actions) {
        switch (action) {
        case StackingAction::show:
            // Asked once: a window manager that keeps the window hidden
            // (its shown desktop) is not asked again until the window's
            // mapping changes, and the window is placed once it is mapped.
            // A note hidden with every other one stays hidden until shown.
            if (!Tk_IsMapped(toplevel_) && !showAsked_ && !keptHidden()) {
                tk::call({"wm", "deiconify", path});
                showAsked_ = true;
                sent();
            }
            break;
        case StackingAction::raise:
            // An unmapped window has no place to keep; it is placed when
            // it is mapped again.
            if (!placed_ && Tk_IsMapped(toplevel_)) {
                if (!frameKnown_) findFrame();
                if (isAbove_) sendState(stateRemove, above_);
                sendState(stateAdd, above_);
                if (isBelow_) sendState(stateRemove, below_);
                isAbove_ = raisedByAbove = true;
                isBelow_ = false;
                placed_ = true;
            }
            break;
        case StackingAction::lower:
            if (!placed_ && Tk_IsMapped(toplevel_)) {
                if (!frameKnown_) findFrame();
                lower();
                placed_ = loweredThisTick = true;
                layerChanged = false;
            }
            break;
        case StackingAction::topmostOn:
            if (isBelow_) sendState(stateRemove, below_);
            if (!isAbove_) sendState(stateAdd, above_);
            layerChanged = layerChanged || isBelow_ || !isAbove_;
            // Until the window manager's answer comes back as a property change.
            isAbove_ = true;
            isBelow_ = false;
            raisedByAbove = false;
            break;
        case StackingAction::topmostOff:
            if (isAbove_) sendState(stateRemove, above_);
            layerChanged = layerChanged || isAbove_;
            isAbove_ = raisedByAbove = false;
            break;
        }
    }
    // Raised through the always-on-top layer, without being meant to stay there.
    if (raisedByAbove) {
        sendState(stateRemove, above_);
        isAbove_ = false;
    }
    if (loweredThisTick && layerChanged) lower();
    // Only a tick that sent something has anything to flush: an empty
    // flush still makes Xlib look at the connection.
    if (lastRequest_ != lastFlushed_) {
        XFlush(display_);
        lastFlushed_ = lastRequest_;
    }
}

}  // namespace x11

void applyStacking(const char *path, std::span<const StackingAction> actions)
{
    Tcl_Interp *interp = tk::interp();
    Tk_Window mainWindow = interp ? Tk_MainWindow(interp) : nullptr;
    Tk_Window toplevel = mainWindow ? Tk_NameToWindow(interp, path, mainWindow) : nullptr;
    if (!toplevel) throw tk::TclError(std::string("bad window path name \"") + path + "\"");
    x11::Desktop &desktop = x11::Desktop::of("cannot stack the note window");
    if (!windowManagerRuns()) {
        desktop.stacking.reset();
        applyWithToolkit(path, actions);  // nobody answers the requests above
        return;
    }
    Tk_MakeWindowExist(toplevel);
    if (!desktop.stacking || !desktop.stacking->tracks(toplevel))
        desktop.stacking.reset(new x11::StackingTracker(desktop, toplevel));
    desktop.stacking->apply(path, actions);
}

unsigned long nextRequestSerial()
{
    Tcl_Interp *interp = tk::interp();
    Tk_Window mainWindow = interp ? Tk_MainWindow(interp) : nullptr;
    if (!mainWindow) throw std::runtime_error("Tk has no display");
    return NextRequest(Tk_Display(mainWindow));
}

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
    // A fixed size (WM_NORMAL_HINTS minimum = maximum): tiling window
    // managers and compositors (i3, sway) float such a window, so that the
    // note keeps its size and place instead of filling a tile.
    tk::call({"wm", "resizable", path, 0, 0});
    // X11 has no tool-window attribute; the alpha applies where a compositor runs.
    tk::call({"wm", "attributes", path, "-alpha", "0.99"});
}

}  // namespace platform
