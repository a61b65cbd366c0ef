#include "platform/x11/foreground_cache.hpp"

#include <stdexcept>
#include <string>

namespace platform {
namespace {

// A window manager that has gone away leaves its root properties behind;
// its check window is then gone too.
bool checkWindowLives(DesktopReader &reader, DesktopWindow check)
{
    if (!check) return false;
    try {
        return reader.checkOfCheckWindow(check) == check;
    } catch (const WindowGone &) {
        return false;
    }
}

std::optional<ForegroundWindow> readOnce(DesktopReader &reader)
{
    if (!checkWindowLives(reader, reader.supportingWmCheck())) return std::nullopt;
    const DesktopWindow active = reader.activeWindow();
    if (!active) return std::nullopt;
    // The desktop's own window holds the focus while the user is at the desktop.
    if (reader.isDesktopType(active)) return std::nullopt;
    ForegroundWindow result;
    result.title = reader.title(active);
    result.maximised = reader.maximised(active);
    return result;
}

[[noreturn]] void throwReadError(int errorCode)
{
    throw std::runtime_error("cannot read the foreground window: X error " + std::to_string(errorCode));
}

}  // namespace

std::optional<ForegroundWindow> readForeground(DesktopReader &reader)
{
    // The active window can close while it is read; the next answer is
    // about whichever window the desktop activated instead.
    int errorCode = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            return readOnce(reader);
        } catch (const WindowGone &gone) {
            errorCode = gone.errorCode;
        }
    }
    // The window manager can keep naming a window that no longer exists
    // (openbox does for a while after a dialog closes): no window is in
    // front then, as far as anyone can see.
    if (errorCode == badWindowError) return std::nullopt;
    throwReadError(errorCode);
}

std::optional<ForegroundWindow> ForegroundCache::answer()
{
    int errorCode = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            return answerOnce();
        } catch (const WindowGone &gone) {
            errorCode = gone.errorCode;
            // Read everything about the active window again, starting with
            // which window it is.
            activeKnown_ = typeKnown_ = titleKnown_ = stateKnown_ = false;
        }
    }
    if (errorCode != badWindowError) throwReadError(errorCode);
    // The active window is gone, and the window manager still names it:
    // nothing more to read until it names another.
    activeKnown_ = true;
    activeGone_ = true;
    return std::nullopt;
}

std::optional<ForegroundWindow> ForegroundCache::answerOnce()
{
    if (!wmKnown_) {
        const DesktopWindow check = reader_.supportingWmCheck();
        // Watched before it is read, so that its end cannot slip between.
        watchOnly(watchedCheck_, check);
        checkWindow_ = check;
        wmRuns_ = checkWindowLives(reader_, check);
        wmKnown_ = true;
    }
    if (!wmRuns_) return std::nullopt;
    if (!activeKnown_) {
        const DesktopWindow active = reader_.activeWindow();
        if (active != active_) {
            active_ = active;
            activeGone_ = false;
            typeKnown_ = titleKnown_ = stateKnown_ = false;
        }
        watchOnly(watchedActive_, active);
        activeKnown_ = true;
    }
    if (!active_ || activeGone_) return std::nullopt;
    if (!typeKnown_) {
        desktop_ = reader_.isDesktopType(active_);
        typeKnown_ = true;
    }
    if (desktop_) return std::nullopt;
    if (!titleKnown_) {
        window_.title = reader_.title(active_);
        titleKnown_ = true;
    }
    if (!stateKnown_) {
        window_.maximised = reader_.maximised(active_);
        stateKnown_ = true;
    }
    return window_;
}

bool ForegroundCache::windowManagerRuns()
{
    if (!wmKnown_) answer();
    return wmRuns_;
}

void ForegroundCache::watchOnly(DesktopWindow &watched, DesktopWindow window)
{
    if (watched == window) return;
    if (watched) reader_.watch(watched, false);
    watched = window;
    if (window) reader_.watch(window, true);
}

bool ForegroundCache::propertyChanged(DesktopWindow window, bool root, DesktopProperty property)
{
    if (root) {
        if (property == DesktopProperty::supportingWmCheck) wmKnown_ = false;
        else if (property == DesktopProperty::activeWindow) activeKnown_ = false;
        else return false;
        return true;
    }
    bool changed = false;
    if (window == checkWindow_ && property == DesktopProperty::supportingWmCheck) {
        wmKnown_ = false;
        changed = true;
    }
    if (window != active_) return changed;
    switch (property) {
    case DesktopProperty::windowType: typeKnown_ = false; return true;
    case DesktopProperty::title: titleKnown_ = false; return true;
    case DesktopProperty::state: stateKnown_ = false; return true;
    default: return changed;
    }
}

bool ForegroundCache::windowDestroyed(DesktopWindow window)
{
    bool changed = false;
    if (window == checkWindow_) {
        wmKnown_ = false;
        watchedCheck_ = 0;  // its events ended with it
        changed = true;
    }
    if (window == active_) {
        activeGone_ = true;
        watchedActive_ = 0;
        changed = true;
    }
    return changed;
}

}  // namespace platform
