// X11: the tick waits for the desktop's events, with a slow timer behind
// them.

#include "platform/stacking_tick.hpp"

#include "platform/tcl.hpp"
#include "platform/x11/foreground_cache.hpp"

#include <algorithm>
#include <exception>
#include <string>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The one armed tick of this process.
struct ArmedTick {
    Tcl_Interp *interp = nullptr;
    std::string command;
    std::string timer;           // the `after` id of the pending tick
    Clock::time_point armedAt;   // when the previous tick ended
    Clock::time_point settled;   // no tick before this
    bool changeSeen = false;     // a change is waiting for the idle moment
};
ArmedTick armed;

void bringForward(ClientData)
{
    armed.changeSeen = false;
    if (!armed.interp || armed.interp != tk::interp() || armed.timer.empty()) return;
    try {
        bool pending = false;
        for (const tk::Obj &id : tk::call({"after", "info"}).elements())
            pending = pending || id.tclView() == armed.timer;
        if (!pending) return;  // it has run, or someone cancelled it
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

void forget(ClientData, Tcl_Interp *interp)
{
    if (interp != armed.interp) return;
    if (armed.changeSeen) Tcl_CancelIdleCall(bringForward, nullptr);
    armed = ArmedTick{};
}

}  // namespace

void armStackingTick(const char *command, Milliseconds delay)
{
    Tcl_Interp *interp = tk::interp();
    if (interp != armed.interp) {
        if (armed.interp) Tcl_DontCallWhenDeleted(armed.interp, forget, nullptr);
        Tcl_CallWhenDeleted(interp, forget, nullptr);
        armed.interp = interp;
    }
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

void stackingInputChanged(Milliseconds settle)
{
    if (armed.timer.empty()) return;
    armed.settled = std::max(armed.settled, Clock::now() + settle);
    if (armed.changeSeen) return;
    armed.changeSeen = true;
    Tcl_DoWhenIdle(bringForward, nullptr);
}

}  // namespace platform
