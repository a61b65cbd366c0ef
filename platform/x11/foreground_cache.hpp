// X11: the foreground window kept as a cached answer that property-change
// events keep current, so that a tick that finds nothing changed asks the X
// server nothing. The logic here knows nothing of Xlib: it reads the desktop
// through a DesktopReader and learns of changes through the two event calls,
// so that it can be driven by a fake desktop as well as by the X server.
#pragma once

#include "platform/foreground.hpp"

#include <optional>
#include <string>

namespace platform {

using DesktopWindow = unsigned long;  // an X window id; 0 for none

// Thrown by a DesktopReader when the window read no longer exists (or any
// other X error hit the read).
struct WindowGone {
    int errorCode;
};
inline constexpr int badWindowError = 3;  // X's BadWindow

// The desktop's window-manager properties that the foreground answer is
// made of, each read with one request.
class DesktopReader {
public:
    virtual ~DesktopReader() = default;
    // The root window's _NET_SUPPORTING_WM_CHECK and _NET_ACTIVE_WINDOW; 0 when absent.
    virtual DesktopWindow supportingWmCheck() = 0;
    virtual DesktopWindow activeWindow() = 0;
    // The check window's own _NET_SUPPORTING_WM_CHECK (a running window
    // manager has it name the window itself).
    virtual DesktopWindow checkOfCheckWindow(DesktopWindow check) = 0;
    virtual bool isDesktopType(DesktopWindow window) = 0;  // _NET_WM_WINDOW_TYPE
    virtual std::string title(DesktopWindow window) = 0;   // _NET_WM_NAME or WM_NAME
    virtual bool maximised(DesktopWindow window) = 0;      // _NET_WM_STATE, both directions
    // Starts or stops the property-change and destroy events of `window`.
    virtual void watch(DesktopWindow window, bool on) = 0;
};

// The answer read afresh, every property once. A window that vanishes
// between two reads is read once more; a window manager that keeps naming a
// vanished window leaves no foreground window. Other X errors throw
// std::runtime_error.
std::optional<ForegroundWindow> readForeground(DesktopReader &reader);

// What changed, as the property-change events report it.
enum class DesktopProperty { supportingWmCheck, activeWindow, windowType, title, state, other };

class ForegroundCache {
public:
    explicit ForegroundCache(DesktopReader &reader) : reader_(reader) {}
    ForegroundCache(const ForegroundCache &) = delete;
    ForegroundCache &operator=(const ForegroundCache &) = delete;

    // The same answer as readForeground(), reading only what the events
    // reported changed since the last answer.
    std::optional<ForegroundWindow> answer();

    // A property of `window` changed (PropertyNotify); `root` tells whether
    // it is the root window. True when the next answer can differ, false
    // for an event about something the answer is not made of.
    bool propertyChanged(DesktopWindow window, bool root, DesktopProperty property);
    // `window` was destroyed (DestroyNotify); true as above.
    bool windowDestroyed(DesktopWindow window);

    // Whether a window manager runs, as far as the last answer knows.
    bool windowManagerRuns();

private:
    std::optional<ForegroundWindow> answerOnce();
    void watchOnly(DesktopWindow &watched, DesktopWindow window);

    DesktopReader &reader_;

    bool wmKnown_ = false;
    bool wmRuns_ = false;
    DesktopWindow checkWindow_ = 0;
    DesktopWindow watchedCheck_ = 0;

    bool activeKnown_ = false;
    DesktopWindow active_ = 0;
    DesktopWindow watchedActive_ = 0;
    // The active window could not be read (it vanished): no foreground
    // window until the window manager names another.
    bool activeGone_ = false;

    bool typeKnown_ = false, titleKnown_ = false, stateKnown_ = false;
    bool desktop_ = false;
    ForegroundWindow window_;
};

// Whether a window manager runs on Tk's display, from the cache that
// watchedForegroundWindow() keeps.
bool windowManagerRuns();

}  // namespace platform
