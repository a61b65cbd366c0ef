/*
 * Reads and changes the selection through Tk's own sel tag and its sel.first and sel.last indices,
 * keeping no copy of the positions. Those indices exist only while something is selected, so
 * callers ask hasSelection() before using the functions that read or tag the text.
 */
#include "formatting/selection.hpp"

#include "note/widgets.hpp"
#include "platform/tcl.hpp"

#include <algorithm>

namespace formatting {

bool hasSelection()
{
    // Tk answers with an empty list when no range carries sel.
    return !tk::call({widgets::notes, "tag", "nextrange", "sel", "1.0", "end"}).empty();
}

void reportNothingSelected(const char *command)
{
    tk::reportError(std::string(command) + ": nothing is selected, the note is left as it was");
}

std::vector<std::string> tagsAtSelectionStart()
{
    std::vector<std::string> names;
    for (const tk::Obj &name : tk::call({widgets::notes, "tag", "names", "sel.first"}).elements())
        names.push_back(name.str());
    return names;
}

bool selectionStartCarries(const std::string &tag)
{
    const std::vector<std::string> names = tagsAtSelectionStart();
    return std::find(names.begin(), names.end(), tag) != names.end();
}

std::string selectedText()
{
    return tk::call({widgets::notes, "get", "sel.first", "sel.last"}).str();
}

void addTagToSelection(const std::string &tag)
{
    // sel.last is the position just after the last selected character, and Tk leaves the end index
    // out of the range.
    tk::call({widgets::notes, "tag", "add", tag, "sel.first", "sel.last"});
}

void removeTagFromSelection(const std::string &tag)
{
    tk::call({widgets::notes, "tag", "remove", tag, "sel.first", "sel.last"});
}

}  // namespace formatting
