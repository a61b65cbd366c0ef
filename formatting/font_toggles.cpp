// The four font toggles: bold, italic, underline and strikethrough. Each
// configures its four tags, then goes down its decision table by the tags
// of the first selected character; the first matching row acts on the
// whole selection.
#include "formatting/commands.hpp"
#include "formatting/selection.hpp"
#include "formatting/tag_styles.hpp"
#include "note/note_window.hpp"
#include "platform/tcl.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// What one half of a decision row does; none fills the second half of a row that needs a single
// step.
enum class Step { none, add, remove };

// One step on the selection. With Step::none the tag is nullptr and must not be read; perform()
// looks at the tag only for add and remove.
struct Action {
    Step step;
    const char *tag;
};

// One line of a toggle's decision table: when the first selected character carries the tag, first
// runs, then second. A swap such as italic to italicBold takes both steps, while switching off
// plain bold needs only the first.
struct DecisionRow {
    const char *carries;  // nullptr: the last row, taken when no other matches
    Action first;
    Action second;
};

// A toggle's whole behaviour held as data. Row order matters, since the first match wins, and the
// row with nullptr must stay last because it matches anything and would hide rows below it.
struct FontToggle {
    const CommandRow &command;
    std::array<const char *, 4> tags;  // configured in this order on every run
    std::array<DecisionRow, 8> rows;
};

constexpr Action nothing{Step::none, nullptr};
constexpr Action add(const char *tag) { return {Step::add, tag}; }
constexpr Action remove(const char *tag) { return {Step::remove, tag}; }

// The underline toggle adds the combined tag before it removes the plain
// one in rows 5 to 7; every other replacement removes first.
// clang-format off
constexpr std::array<FontToggle, 4> fontToggles{{
    {formatting::commands::bolder, {"bold", "italicBold", "underBold", "strikeBold"}, {{
        {"bold",          remove("bold"),          nothing},
        {"italicBold",    remove("italicBold"),    add("italic")},
        {"underBold",     remove("underBold"),     add("underline")},
        {"strikeBold",    remove("strikeBold"),    add("strikethrough")},
        {"italic",        remove("italic"),        add("italicBold")},
        {"underline",     remove("underline"),     add("underBold")},
        {"strikethrough", remove("strikethrough"), add("strikeBold")},
        {nullptr,         add("bold"),             nothing},
    }}},
    {formatting::commands::italicizer, {"italic", "boldItalic", "underItalic", "strikeItalic"}, {{
        {"italic",        remove("italic"),        nothing},
        {"boldItalic",    remove("boldItalic"),    add("bold")},
        {"underItalic",   remove("underItalic"),   add("underline")},
        {"strikeItalic",  remove("strikeItalic"),  add("strikethrough")},
        {"bold",          remove("bold"),          add("boldItalic")},
        {"underline",     remove("underline"),     add("underItalic")},
        {"strikethrough", remove("strikethrough"), add("strikeItalic")},
        {nullptr,         add("italic"),           nothing},
    }}},
    {formatting::commands::underliner, {"underline", "boldUnder", "italicUnder", "strikeUnder"}, {{
        {"underline",     remove("underline"),     nothing},
        {"boldUnder",     remove("boldUnder"),     add("bold")},
        {"italicUnder",   remove("italicUnder"),   add("italic")},
        {"strikeUnder",   remove("strikeUnder"),   add("strikethrough")},
        {"bold",          add("boldUnder"),        remove("bold")},
        {"italic",        add("italicUnder"),      remove("italic")},
        {"strikethrough", add("strikeUnder"),      remove("strikethrough")},
        {nullptr,         add("underline"),        nothing},
    }}},
    {formatting::commands::strikethrough, {"strikethrough", "boldStrike", "italicStrike", "underStrike"}, {{
        {"strikethrough", remove("strikethrough"), nothing},
        {"boldStrike",    remove("boldStrike"),    add("bold")},
        {"italicStrike",  remove("italicStrike"),  add("italic")},
        {"underStrike",   remove("underStrike"),   add("underline")},
        {"bold",          remove("bold"),          add("boldStrike")},
        {"italic",        remove("italic"),        add("italicStrike")},
        {"underline",     remove("underline"),     add("underStrike")},
        {nullptr,         add("strikethrough"),    nothing},
    }}},
}};
// clang-format on

void perform(const Action &action)
{
    switch (action.step) {
    case Step::add: formatting::addTagToSelection(action.tag); break;
    case Step::remove: formatting::removeTagFromSelection(action.tag); break;
    case Step::none: break;
    }
}

// Runs one toggle over the selection. The first selected character alone picks the row, so when it
// is italic and the rest is plain, bolder removes italic and adds italicBold throughout, and the
// plain part becomes italic and bold too.
tk::Obj runFontToggle(NoteWindow &window, const FontToggle &toggle)
{
    // This comes before the selection check, so the four tags take up the text area's present font
    // even when nothing is selected.
    for (const char *tag : toggle.tags) configureFormattingTag(tag, window.theme());
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected(toggle.command.name);
        return tk::breakResult();
    }
    // The names are read once, before any step runs, so the tags that perform() adds or removes
    // cannot change which row is chosen.
    const std::vector<std::string> names = formatting::tagsAtSelectionStart();
    for (const DecisionRow &row : toggle.rows) {
        // The null test comes first so that the last row never reaches the comparison with a null
        // pointer. For underliner on a character tagged only bold, four rows are passed over and
        // the fifth adds boldUnder, then removes bold.
        if (row.carries && std::find(names.begin(), names.end(), row.carries) == names.end())
            continue;
        perform(row.first);
        perform(row.second);
        // One row per run: going on would reach the last row, which matches always, and add the
        // plain tag as well.
        break;
    }
    return tk::breakResult();
}

}  // namespace

std::vector<CommandDefinition> formatting::fontToggleCommands()
{
    std::vector<CommandDefinition> commands;
    // The lambda keeps a reference to the toggle, which stays valid after this function returns
    // because fontToggles lives as long as the program.
    for (const FontToggle &toggle : fontToggles)
        commands.push_back({toggle.command, WindowProcedure([&toggle](NoteWindow &window, const tk::Args &) { return runFontToggle(window, toggle); })});
    return commands;
}
