// X11: the tick waits for the desktop's events, with a slow timer behind
// them.

#include "platform/stacking_tick.hpp"

#include "platform/tcl.hpp"
#include "platform/x11/desktop.hpp"
#include "platform/x11/foreground_cache.hpp"

#include <algorithm>
#include <exception>
#include <string>

namespace platform {
namespace {

using Clock = x11::StackingTick::Clock;

constexpr const char *asking = "cannot arm the stacking tick";

// Runs as an idle callback and swaps the pending Tcl timer for an earlier one with the same
// command. Nothing happens if no timer is armed or if it is no longer pending.
void bringForward(ClientData clientData)
{
    auto &armed = *static_cast<x11::StackingTick *>(clientData);
    // Cleared before any Tcl call, so a change reported from here on can queue a new idle call.
    armed.changeSeen = false;
    if (armed.timer.empty()) return;
    try {
        bool pending = false;
        // The stored id is not cleared when the timer fires, so only Tcl's own list tells whether
        // it is still pending.
        for (const tk::Obj &id : tk::call({"after", "info"}).elements())
            pending = pending || id.tclView() == armed.timer;
        if (!pending) return;  // it has run, or someone cancelled it
        // With a polling interval of, say, 200 ms, a change 50 ms after arming that needs 100 ms
        // to settle gives max(200, 150) = 200, so a delay of 150 ms if this runs at once. Rounding
        // up keeps the tick from firing before it is due.
        const auto due = std::max(armed.armedAt + pollingTickInterval, armed.settled);
        const auto now = Clock::now();
        const long long delay =
            now >= due ? 0 : std::chrono::ceil<Milliseconds>(due - now).count();
        tk::call({"after", "cancel", armed.timer});
        armed.timer = tk::call({"after", delay, armed.command}).str();
    } catch (const std::exception &error) {
        tk::reportError(std::string("stacking tick: ") + error.what());
    } catch (...) {
        tk::reportError("stacking tick: cannot bring the tick forward");
    }
}

}  // namespace

void x11::Desktop::cancelTick()
{
    // The queued idle call holds a pointer to this tick, and changeSeen is true exactly while one
    // is queued. It has to be read before the reset below clears it.
    if (tick.changeSeen) Tcl_CancelIdleCall(bringForward, &tick);
    tick = StackingTick{};
}

void x11::Desktop::stackingInputChanged(Milliseconds settle)
{
    if (tick.timer.empty()) return;
    // The latest settling time wins: a later change with a shorter wait cannot cut an earlier one
    // short. This is updated even when an idle call is already queued, which then reads the new
    // value.
    tick.settled = std::max(tick.settled, Clock::now() + settle);
    if (tick.changeSeen) return;
    tick.changeSeen = true;
    Tcl_DoWhenIdle(bringForward, &tick);
}

void armStackingTick(const char *command, Milliseconds delay)
{
    x11::StackingTick &armed = x11::Desktop::of(asking).tick;
    armed.command = command;
    armed.timer = tk::call({"after", static_cast<long long>(delay.count()), command}).str();
    armed.armedAt = Clock::now();
}

void armNextStackingTick(const char *command)
{
    bool watching = false;
    try {
        watching = windowManagerRuns();
    } catch (const std::exception &) {
        // The tick that just ran has reported why the desktop does not
        // answer; keep asking it at the short interval.
    }
    armStackingTick(command, watching ? watchingTickInterval : pollingTickInterval);
}

}  // namespace platform
