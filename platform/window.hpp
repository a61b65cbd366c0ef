// Platform side of the note window: the borderless tool window, and (for the
// stacking tick) the desktop's foreground window.
#pragma once

#include <span>
#include <string>

namespace platform {

// Turns the freshly created, not yet mapped top-level window `path` into a
// borderless tool window with no taskbar button and an alpha of 0.99.
// On return the window is withdrawn; the caller shows it.
void makeToolWindow(const char *path);

// What the stacking tick does to the note window.
enum class StackingAction { show, raise, lower, topmostOn, topmostOff };

// Carries out one tick's actions on the top-level `path`, in order. On
// Windows every action is performed every time. On X11 a request goes out
// only when the actions differ from the last tick's, or when the window's
// state as the window manager reports it no longer matches what they want;
// always-on-top is the EWMH ABOVE state and raise / lower are restack
// requests that no window manager takes as an activation.
// Throws tk::TclError when `path` is no window.
void applyStacking(const char *path, std::span<const StackingAction> actions);

// The same actions through the toolkit's own operations (wm deiconify,
// raise, lower, wm attributes -topmost), every one sent as asked.
void applyWithToolkit(const char *path, std::span<const StackingAction> actions);

#ifndef _WIN32
// The serial number that the next X request on Tk's connection will carry:
// the difference of two readings counts the requests made in between.
unsigned long nextRequestSerial();
#endif

}  // namespace platform
