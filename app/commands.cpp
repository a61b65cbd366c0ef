#include "app/commands.hpp"

#include "app/accent_themes.hpp"
#include "app/buttons.hpp"
#include "app/clear_cache.hpp"
#include "app/cursor_blink.hpp"
#include "app/file_drop.hpp"
#include "app/find_note.hpp"
#include "app/note_documents.hpp"
#include "app/outside_changes.hpp"
#include "app/rich_clipboard.hpp"
#include "app/scroll_indicator.hpp"
#include "app/session_end.hpp"
#include "app/stacking.hpp"
#include "app/tooltips.hpp"
#include "app/undo_history.hpp"
#include "app/window_controls.hpp"
#include "formatting/commands.hpp"
#include "note/note_window.hpp"

#include <utility>
#include <variant>
#include <vector>

namespace {

// The app folder's commands, each row with its procedure.
std::vector<CommandDefinition> appCommandTable()
{
    std::vector<CommandDefinition> table{
        // window controls
        {commands::getPos, getPos},
        {commands::moveWindow, moveWindow},
        {commands::createNewWindow, createNewWindow},
        {commands::openNotesList, openNotesList},
        {commands::openReadme, openReadme},
        {commands::windowdestroy, windowdestroy},
        // the end of the session
        {commands::sessionEnd, sessionEnd},
        {commands::displayLost, displayLost},
        {commands::sessionSave, sessionSave},
        {commands::noteMoved, noteMoved},
        {commands::noteWindowGone, noteWindowGone},
        {commands::selectAllText, selectAllText},
        {commands::undoNote, undoNote},
        {commands::redoNote, redoNote},
        {commands::listReturn, formatting::listReturn},
        {commands::listBackspace, formatting::listBackspace},
        {commands::tooltipPointer, tooltipPointer},
        {commands::tooltipHide, tooltipHide},
        {commands::tooltipShow, tooltipShow},
        {commands::cursorAwake, cursorAwake},
        {commands::cursorRest, cursorRest},
        // the "Find a note" window
        {commands::findNote, findNote},
        {commands::findNarrow, findNarrow},
        {commands::findMove, findMove},
        {commands::findOpen, findOpen},
        {commands::findClose, findClose},
        // the stacking tick
        {commands::topOrNot, topOrNot},
        {commands::noteScrolled, noteScrolled},
        // note documents and pictures
        {commands::openFileChoose, openFileChoose},
        {commands::openFile, openFileCommand},
        {commands::restoreNote, restoreNoteCommand},
        {commands::saveNote, saveNoteCommand},
        {commands::saveNoteAs, saveNoteAsCommand},
        {commands::autoSave, autoSaveCommand},
        {commands::noteModified, noteModified},
        {commands::photoInserter, photoInserter},
        {commands::clearCache, clearCacheCommand},
        // changes made elsewhere
        {commands::folderChanged, folderChanged},
        {commands::checkNoteFile, checkNoteFile},
        {commands::takeOtherVersion, takeOtherVersion},
        {commands::keepThisVersion, keepThisVersion},
        {commands::closeNotice, closeNotice},
        {commands::findFollow, findFollow},
        // the clipboard
        {commands::copyNote, copyNote},
        {commands::cutNote, cutNote},
        {commands::pasteNote, pasteNote},
        {commands::pasteSelection, pasteSelection},
        {commands::selectionAsHtml, selectionAsHtml},
        {commands::selectionAsFragment, selectionAsFragment},
        {commands::dropFiles, dropFiles},
        {commands::dropPictures, dropPictures},
    };
    // One pair of hover handlers for every image button, one command for
    // every accent theme.
    for (const ImageButton &button : imageButtons) {
        table.push_back({{.name = button.hoverHandler}, hoverImageCommand(button)});
        table.push_back({{.name = button.normalHandler}, normalImageCommand(button)});
    }
    for (const AccentTheme &theme : accentThemes)
        table.push_back({{.name = theme.operation, .changesNote = true}, themeCommand(theme)});
    return table;
}

// The toolkit's form of a row, for `window`: a procedure that works on the
// window gets it from the command's client data. One that changes the note
// counts as a change as it starts, so that the autosave tick sees it even
// when it stops half-way. One that is one undo step closes the steps before
// and after it, and everything it changes, tags included, is that one step.
tk::Command toolkitCommand(const CommandDefinition &command, NoteWindow &window)
{
    const CommandRow &row = command.row;
    tk::Procedure procedure;
    if (const auto *plain = std::get_if<tk::Procedure>(&command.procedure))
        procedure = *plain;
    else
        procedure = [&window, inner = std::get<WindowProcedure>(command.procedure)](const tk::Args &args) {
            return inner(window, args);
        };
    if (row.oneUndoStep)
        procedure = [&window, inner = std::move(procedure)](const tk::Args &args) {
            const undo::CommandStep step(window);
            return inner(args);
        };
    if (row.changesNote)
        procedure = [&window, inner = std::move(procedure)](const tk::Args &args) {
            window.noteChanged();
            armAutosave(window);
            return inner(args);
        };
    return {row.name, std::move(procedure), row.minArgs, row.maxArgs, row.usage};
}

}  // namespace

void defineAllCommands(NoteWindow &window)
{
    std::vector<tk::Command> table;
    for (const CommandDefinition &command : formatting::commandTable())
        table.push_back(toolkitCommand(command, window));
    for (const CommandDefinition &command : appCommandTable()) table.push_back(toolkitCommand(command, window));
    tk::defineCommands(table);
}
