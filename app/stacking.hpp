// The stacking tick `topOrNot`: it looks at the desktop's foreground window
// and places the note window to match, so that the note behaves like a
// desktop widget. It runs every 200 ms, or on X11 whenever the desktop
// reports a change (platform/stacking_tick.hpp).
#pragma once

#include "platform/foreground.hpp"
#include "platform/tcl.hpp"
#include "platform/window.hpp"

#include <functional>
#include <optional>
#include <span>

// The rows of the stacking decision table.
enum class StackingRow {
    frontmost,   // no foreground window, or an untitled / "tk" one
    maximised,   // a maximised window, whatever its title
    ours,        // a note window or one of our file dialogs
    other,       // any other window
};

using StackingAction = platform::StackingAction;

using ForegroundAnswer = std::optional<platform::ForegroundWindow>;
using ForegroundQuery = std::function<ForegroundAnswer()>;

// The row that fits the query's answer.
StackingRow stackingRow(const ForegroundAnswer &foreground);
// The row's actions on the note window, in the order they are performed.
std::span<const StackingAction> stackingActions(StackingRow row);

// One tick: asks `query`, performs the row's actions on the note window and
// arms the next tick (`topOrNot` again, platform::armNextStackingTick). A
// tick that fails reports one line on stderr and still arms the next one.
void stackingTick(const ForegroundQuery &query);

// The tick's Tcl command `topOrNot`: one tick against the desktop.
tk::Obj topOrNot(const tk::Args &args);
