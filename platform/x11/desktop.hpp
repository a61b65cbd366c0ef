// X11: the desktop as one Tk main window sees it. One object per main
// window owns everything this program keeps about Tk's display: the atoms
// it names, the one generic event handler that hands each event of the
// connection to the parts that follow it, and the parts themselves: the
// note window's stacking (window.cpp), the foreground window (foreground.cpp
// and compositor_foreground.cpp), the note window's own marks
// (note_windows.cpp), the window manager's move of a window of ours
// (window_placement.cpp), the stacking tick (stacking_tick.cpp), the
// reading of the clipboard and the PRIMARY selection (clipboard.cpp),
// whether the server is XWayland (xwayland.cpp), what to do when the
// display is lost (display_lost.cpp) and files dropped on the note window
// (file_drop.cpp). Each part lives in its own file and is made when it is
// first needed; the desktop goes, and takes every part with it, when its
// main window is destroyed or its interpreter deleted.
#pragma once

#include "platform/foreground.hpp"
#include "platform/stacking_tick.hpp"

#include <X11/Xlib.h>
#include <tk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::x11 {

class StackingTracker;     // window.cpp
class ForegroundWatcher;   // foreground.cpp
class CompositorFollower;  // compositor_foreground.cpp
class SelectionReader;     // clipboard.cpp
class WindowMover;         // window_placement.cpp
class FileDropTarget;      // file_drop.cpp

// Each part's file says how its part goes.
struct PartDeleter {
    void operator()(StackingTracker *part) const;
    void operator()(ForegroundWatcher *part) const;
    void operator()(CompositorFollower *part) const;
    void operator()(SelectionReader *part) const;
    void operator()(WindowMover *part) const;
    void operator()(FileDropTarget *part) const;
};
template <class Part>
using PartPtr = std::unique_ptr<Part, PartDeleter>;

// The atoms the parts name, interned once.
struct Atoms {
    explicit Atoms(Tk_Window mainWindow);

    Atom netWmState, above, below, restackWindow;
    Atom activeWindow, supportingWmCheck, windowType, windowTypeDesktop;
    Atom maximizedVert, maximizedHorz, netWmName, utf8String;
    Atom noteHidden;
};

// The one armed stacking tick (stacking_tick.cpp).
struct StackingTick {
    using Clock = std::chrono::steady_clock;

    std::string command;
    std::string timer;          // the `after` id of the pending tick
    Clock::time_point armedAt;  // when the previous tick ended
    Clock::time_point settled;  // no tick before this
    bool changeSeen = false;    // a change is waiting for the idle moment
};

// The note window's own marks (note_windows.cpp).
struct OwnWindow {
    Window wrapper = None;
    bool keptHidden = false;
};

class Desktop {
public:
    // The desktop of the current interpreter's main window, made at the
    // first call. Throws std::runtime_error("`asking`: Tk has no display")
    // without one.
    static Desktop &of(const char *asking);
    // The current interpreter's desktop, or null while it has none.
    static Desktop *find();

    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    Tcl_Interp *interp() const { return interp_; }
    Tk_Window mainWindow() const { return mainWindow_; }
    Display *display() const { return display_; }
    Window root() const { return root_; }
    const Atoms &atoms() const { return atoms_; }

    // The parts (each made by its own file when first needed).
    PartPtr<StackingTracker> stacking;
    PartPtr<ForegroundWatcher> foreground;
    PartPtr<CompositorFollower> compositor;
    PartPtr<SelectionReader> selectionReader;
    PartPtr<WindowMover> mover;  // while the window manager moves a window of ours
    bool compositorTried = false;
    OwnWindow ownWindow;
    PartPtr<FileDropTarget> fileDrop;
    StackingTick tick;
    std::optional<bool> xwayland;
    std::string displayLostCommand;  // empty: nothing to run
    bool displayLost = false;

    // For the parts' event handling: something the stacking tick depends
    // on has changed (platform/stacking_tick.hpp tells when the tick comes).
    // The armed tick is brought forward; a tick that was cancelled (`after
    // cancel`) stays cancelled. `settle` holds the tick back that long from
    // now, for a change that is often the first half of a larger one: a
    // window manager raises a clicked window before it makes it the active
    // one, and a tick run in between would see the note raised while
    // another program is still active, and lower it under the user's click.
    void stackingInputChanged(Milliseconds settle = Milliseconds{0});

private:
    Desktop(Tcl_Interp *interp, Tk_Window mainWindow);
    ~Desktop();

    static int onEvent(ClientData clientData, XEvent *event);
    static void onInterpDeleted(ClientData clientData, Tcl_Interp *interp);
    static void onMainWindowEvent(ClientData clientData, XEvent *event);
    void cancelTick();  // stacking_tick.cpp

    Tcl_Interp *interp_;
    Tk_Window mainWindow_;
    Display *display_;
    Window root_;
    Atoms atoms_;
};

// Each part's look at an event of the desktop's connection, in its own
// file; called only while the part exists. Tk handles every event as usual
// afterwards.
void stackingEvent(Desktop &desktop, const XEvent &event);
void foregroundEvent(Desktop &desktop, const XEvent &event);
void ownWindowEvent(Desktop &desktop, const XEvent &event);
void selectionEvent(Desktop &desktop, const XEvent &event);
void moverEvent(Desktop &desktop, const XEvent &event);
void fileDropEvent(Desktop &desktop, const XEvent &event);

}  // namespace platform::x11
