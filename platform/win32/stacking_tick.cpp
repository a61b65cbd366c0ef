// Windows: the tick comes every 200 ms; nothing brings it forward.

#include "platform/stacking_tick.hpp"

#include "platform/tcl.hpp"

namespace platform {

void armStackingTick(const char *command, Milliseconds delay)
{
    tk::call({"after", static_cast<long long>(delay.count()), command});
}

void armNextStackingTick(const char *command) { armStackingTick(command, pollingTickInterval); }

}  // namespace platform
