// When the stacking tick runs.
//
// Windows answers the tick's question (which window is in front) with one
// cheap call into the system, so the tick simply comes every 200 ms.
//
// X11 reports every change the tick depends on as an event on Tk's
// connection: the foreground window's properties, and the note window's
// own state, mapping and place in the stacking order. Waking five times a
// second only to find nothing changed would cost every note a process
// wakeup each time, which is most of what an idle note costs. So the
// pending tick waits up to 30 s there (a safety net only: every change the
// tick reads comes as an event), and an event that matters brings it
// forward: it runs as soon as the events are handled, though never sooner
// than 200 ms after the previous tick. Without a window manager nobody
// reports changes, and the tick keeps its 200 ms.
#pragma once

#include <chrono>

namespace platform {

using Milliseconds = std::chrono::milliseconds;

// The pause between two ticks that nothing brings forward.
inline constexpr Milliseconds pollingTickInterval{200};
inline constexpr Milliseconds watchingTickInterval{30000};

// Arms `command` (a Tcl command name from our own source) as the next
// tick, `delay` from now.
void armStackingTick(const char *command, Milliseconds delay);

// Arms `command` as the tick after the one that has just run, with the
// interval that fits the desktop: pollingTickInterval on Windows and
// without a window manager, watchingTickInterval on an X11 desktop.
void armNextStackingTick(const char *command);

}  // namespace platform
