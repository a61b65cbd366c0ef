// The formatting folder's Tcl commands: each row with its procedure.
#include "formatting/commands.hpp"

namespace formatting {

// The lambda builds the table on the first call and the static keeps it for the life of the
// program, so every caller gets a reference to the same rows: font toggles first, then tag
// toggles, then the four below.
const std::vector<CommandDefinition> &commandTable()
{
    static const std::vector<CommandDefinition> table = [] {
        std::vector<CommandDefinition> rows = fontToggleCommands();
        for (CommandDefinition &toggle : tagToggleCommands()) rows.push_back(std::move(toggle));
        rows.insert(rows.end(), {
                                    {commands::openLink, openLink},
                                    {commands::openLinkAt, openLinkAt},
                                    {commands::linkPointer, linkPointer},
                                    {commands::bulletList, bulletList},
                                });
        return rows;
    }();
    return table;
}

}  // namespace formatting
