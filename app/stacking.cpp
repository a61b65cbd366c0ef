#include "app/stacking.hpp"

#include "app/commands.hpp"
#include "app/dialog_titles.hpp"

#include "note/widgets.hpp"
#include "platform/stacking_tick.hpp"
#include "platform/tcl.hpp"

#include <array>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Titles are compared whole and exactly, case and spaces included. The
// maximised state is tested before any title, except that a note window or
// one of our own dialogs keeps its row when maximised: a tiling window
// manager maximises every window it tiles, and a note that took its own
// focused window for someone else's maximised one would lower itself under
// the user's hands.
struct KnownTitle {
    std::string_view title;
    StackingRow row;
};

constexpr KnownTitle knownTitles[] = {
    {"", StackingRow::frontmost},
    {"tk", StackingRow::frontmost},
    {noteWindowTitle, StackingRow::ours},
    {openDialogTitle, StackingRow::ours},
    {saveDialogTitle, StackingRow::ours},
    {pictureDialogTitle, StackingRow::ours},
    {findWindowTitle, StackingRow::ours},
};
constexpr StackingRow noWindowRow = StackingRow::frontmost;
constexpr StackingRow maximisedRow = StackingRow::maximised;
constexpr StackingRow unknownTitleRow = StackingRow::other;
constexpr StackingRow keptWhenMaximised = StackingRow::ours;
// The user works in a window we cannot see (a native window of a Wayland
// session): it is another program's window. Windows always knows the
// foreground window; a note that took this for "no window" would come up
// over the window the user is typing into.
constexpr StackingRow unseenWindowRow = StackingRow::other;

struct RowActions {
    StackingRow row;
    std::array<StackingAction, 3> actions;
    size_t count;
};

using Act = StackingAction;
constexpr RowActions rowActions[] = {
    {StackingRow::frontmost, {Act::show, Act::raise, Act::topmostOn}, 3},
    {StackingRow::maximised, {Act::lower, Act::topmostOff}, 2},
    {StackingRow::ours, {Act::topmostOff}, 1},
    // Shown again first, so that the lowering leaves it at the very bottom.
    {StackingRow::other, {Act::show, Act::topmostOff, Act::lower}, 3},
};


}  // namespace

StackingRow stackingRow(const ForegroundAnswer &foreground)
{
    if (!foreground) return noWindowRow;
    if (foreground->unseen) return unseenWindowRow;
    StackingRow row = unknownTitleRow;
    for (const KnownTitle &known : knownTitles)
        if (foreground->title == known.title) row = known.row;
    if (foreground->maximised && row != keptWhenMaximised) return maximisedRow;
    return row;
}

std::span<const StackingAction> stackingActions(StackingRow row)
{
    for (const RowActions &entry : rowActions)
        if (entry.row == row) return {entry.actions.data(), entry.count};
    return {};
}

void stackingTick(const ForegroundQuery &query)
{
    // A failed tick (an X error, a window operation refused) must not end
    // the desktop behaviour for the rest of the process: report and go on.
    try {
        platform::applyStacking(widgets::window, stackingActions(stackingRow(query())));
    } catch (const std::exception &error) {
        tk::reportError(std::string("stacking tick: ") + error.what());
    }
    platform::armNextStackingTick(commands::topOrNot.name);
}

tk::Obj topOrNot(const tk::Args &)
{
    stackingTick(platform::watchedForegroundWindow);
    return {};
}
