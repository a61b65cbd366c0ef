#include "app/commands.hpp"

#include "app/accent_themes.hpp"
#include "app/buttons.hpp"
#include "app/clear_cache.hpp"
#include "app/cursor_blink.hpp"
#include "app/find_note.hpp"
#include "app/note_documents.hpp"
#include "app/session_end.hpp"
#include "app/stacking.hpp"
#include "app/tooltips.hpp"
#include "app/window_controls.hpp"
#include "formatting/commands.hpp"
#include "note/state.hpp"

#include <algorithm>

namespace {

std::vector<tk::Command> buildAppCommands()
{
    std::vector<tk::Command> table{
        // window controls
        {"getPos", getPos, 2, 2, "pointerX pointerY"},
        {"moveWindow", moveWindow, 4, 4, "pointerX pointerY offsetX offsetY"},
        {"createNewWindow", createNewWindow, 0, 0},
        {"openNotesList", openNotesList, 0, 0},
        {"openReadme", openReadme, 0, 0},
        {"windowdestroy", windowdestroy, 0, 1, "?event?"},
        // the end of the session
        {"sessionEnd", sessionEnd, 0, 0},
        {"displayLost", displayLost, 0, 0},
        {"sessionSave", sessionSave, 0, 0},
        {"noteMoved", noteMoved, 0, 0},
        {"noteWindowGone", noteWindowGone, 1, 1, "path"},
        {"selectAllText", selectAllText, 0, 1, "?event?"},
        {"undoNote", undoNote, 0, 1, "?event?"},
        {"redoNote", redoNote, 0, 1, "?event?"},
        {"tooltipPointer", tooltipPointer, 3, 3, "widget pointerX pointerY"},
        {"tooltipHide", tooltipHide, 0, 0},
        {"tooltipShow", tooltipShow, 0, 0},
        {"cursorAwake", cursorAwake, 0, 0},
        {"cursorRest", cursorRest, 0, 0},
        // the "Find a note" window
        {"findNote", findNote, 0, 1, "?event?"},
        {"findNarrow", findNarrow, 0, 3, "?name index operation?"},
        {"findMove", findMove, 1, 1, "step"},
        {"findOpen", findOpen, 0, 1, "?event?"},
        {"findClose", findClose, 0, 1, "?event?"},
        // the stacking tick
        {"topOrNot", topOrNot, 0, 0},
        // note documents and pictures
        {"openFileChoose", openFileChoose, 0, 0},
        {"openFile", openFileCommand, 1, 1, "path"},
        {"saveNote", saveNoteCommand, 0, 1, "?event?"},
        {"saveNoteAs", saveNoteAsCommand, 0, 0},
        {"autoSave", autoSaveCommand, 0, 0},
        {"noteModified", noteModified, 0, 0},
        {"photoInserter", photoInserter, 0, 0},
        {"clearCache", clearCacheCommand, 0, 0},
    };
    // One pair of hover handlers for every image button, one command for
    // every accent theme.
    for (const ImageButton &button : imageButtons) {
        table.push_back({button.hoverHandler, hoverImageCommand(button), 0, 0});
        table.push_back({button.normalHandler, normalImageCommand(button), 0, 0});
    }
    for (const AccentTheme &theme : accentThemes) table.push_back({theme.operation, themeCommand(theme), 0, 0});
    return table;
}

}  // namespace

const std::vector<tk::Command> &appCommands()
{
    static const std::vector<tk::Command> table = buildAppCommands();
    return table;
}

bool changesNote(std::string_view command)
{
    const auto named = [&](const tk::Command &row) { return command == row.name; };
    if (std::any_of(formatting::commands().begin(), formatting::commands().end(), named))
        return std::find(formattingReaders.begin(), formattingReaders.end(), command) == formattingReaders.end();
    if (command == "photoInserter") return true;
    return std::any_of(accentThemes.begin(), accentThemes.end(),
                       [&](const AccentTheme &theme) { return command == theme.operation; });
}

void defineAllCommands()
{
    // A command that changes the note counts as a change as it starts, so
    // that the autosave tick sees it even when it stops half-way.
    for (const std::vector<tk::Command> *table : {&formatting::commands(), &appCommands()}) {
        std::vector<tk::Command> rows = *table;
        for (tk::Command &row : rows)
            if (changesNote(row.name))
                row.procedure = [inner = row.procedure](const tk::Args &args) {
                    noteChanged();
                    armAutosave();
                    return inner(args);
                };
        tk::defineCommands(rows);
    }
}
