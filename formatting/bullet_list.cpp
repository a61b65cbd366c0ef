// The list toggle: puts a bullet prefix before the selected text and after
// every line break in it, or takes every prefix out again. The first
// selected character decides: it carries "bullet" when the text is a list.
#include "note/widgets.hpp"
#include "formatting/commands.hpp"
#include "formatting/selection.hpp"
#include "platform/tcl.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Tab, U+2022 BULLET, two spaces.
constexpr std::string_view bulletPrefix = "\t\u2022  ";
constexpr std::string_view lineBreak = "\n";

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string bulleted(const std::string &selected)
{
    std::string lineBreakAndPrefix(lineBreak);
    lineBreakAndPrefix += bulletPrefix;
    return std::string(bulletPrefix) + replaceAll(selected, lineBreak, lineBreakAndPrefix);
}

std::string unbulleted(const std::string &selected)
{
    std::string lineBreakAndPrefix(lineBreak);
    lineBreakAndPrefix += bulletPrefix;
    return replaceAll(replaceAll(selected, lineBreakAndPrefix, lineBreak), bulletPrefix, "");
}

// The new text goes in between two marks at `start`: the left one stays
// before it and the right one moves past it, so together they span exactly
// what was inserted.
constexpr const char *newTextStart = "bulletListNewTextStart";
constexpr const char *newTextEnd = "bulletListNewTextEnd";

void insertBetweenMarks(const tk::Obj &start, const std::string &text)
{
    tk::call({widgets::notes, "mark", "set", newTextStart, start});
    tk::call({widgets::notes, "mark", "gravity", newTextStart, "left"});
    tk::call({widgets::notes, "mark", "set", newTextEnd, start});
    tk::call({widgets::notes, "mark", "gravity", newTextEnd, "right"});
    tk::call({widgets::notes, "insert", start, text});
}

void unsetMarks()
{
    tk::call({widgets::notes, "mark", "unset", newTextStart, newTextEnd});
}

void bullet(const std::string &selected)
{
    const tk::Obj start = tk::call({widgets::notes, "index", "sel.first"});
    const tk::Obj end = tk::call({widgets::notes, "index", "sel.last"});
    const std::string newText = bulleted(selected);
    tk::call({widgets::notes, "delete", start, end});
    insertBetweenMarks(start, newText);
    tk::call({widgets::notes, "tag", "add", "bullet", newTextStart, newTextEnd});
    unsetMarks();
}

void unbullet(const std::string &selected)
{
    const tk::Obj start = tk::call({widgets::notes, "index", "sel.first"});
    const std::string newText = unbulleted(selected);
    // Inserted before the first selected character, the new text does not
    // join the selection, so sel.first and sel.last still bound the old text.
    insertBetweenMarks(start, newText);
    tk::call({widgets::notes, "delete", "sel.first", "sel.last"});
    tk::call({widgets::notes, "tag", "remove", "bullet", newTextStart, newTextEnd});
    unsetMarks();
}

}  // namespace

tk::Obj formatting::bulletList(const tk::Args &)
{
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected("bulletList");
        return tk::breakResult();
    }
    const std::string selected = formatting::selectedText();
    if (formatting::selectionStartCarries("bullet"))
        unbullet(selected);
    else
        bullet(selected);
    return tk::breakResult();
}
