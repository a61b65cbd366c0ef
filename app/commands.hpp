// The note window's Tcl commands: what each command of the app folder is,
// and the definition of every command of the program. The formatting
// commands are in formatting/commands.hpp.
#pragma once

#include "note/command_row.hpp"

// What each command of the app folder is. The theme commands and the image
// buttons' hover handlers are made from their own tables (note/themes.hpp,
// app/buttons.hpp); a theme command changes the note.
namespace commands {

// clang-format off
// the window controls
inline constexpr CommandRow getPos{.name = "getPos", .minArgs = 2, .maxArgs = 2, .usage = "pointerX pointerY"};
inline constexpr CommandRow moveWindow{.name = "moveWindow", .minArgs = 4, .maxArgs = 4,
                                       .usage = "pointerX pointerY offsetX offsetY"};
inline constexpr CommandRow createNewWindow{.name = "createNewWindow"};
inline constexpr CommandRow openNotesList{.name = "openNotesList"};
inline constexpr CommandRow openReadme{.name = "openReadme"};
inline constexpr CommandRow windowdestroy{.name = "windowdestroy", .maxArgs = 1, .usage = "?event?"};
// the end of the session
inline constexpr CommandRow sessionEnd{.name = "sessionEnd"};
inline constexpr CommandRow displayLost{.name = "displayLost"};
inline constexpr CommandRow sessionSave{.name = "sessionSave"};
inline constexpr CommandRow noteMoved{.name = "noteMoved"};
inline constexpr CommandRow noteWindowGone{.name = "noteWindowGone", .minArgs = 1, .maxArgs = 1, .usage = "path"};
// the text area's own editing: typing, undo and redo set its modified flag
inline constexpr CommandRow selectAllText{.name = "selectAllText", .maxArgs = 1, .usage = "?event?"};
inline constexpr CommandRow undoNote{.name = "undoNote", .maxArgs = 1, .usage = "?event?"};
inline constexpr CommandRow redoNote{.name = "redoNote", .maxArgs = 1, .usage = "?event?"};
// Return and Backspace in a list item (formatting/bullet_list.cpp): through
// the text area's insert and delete, each one step for undo
inline constexpr CommandRow listReturn{.name = "listReturn", .maxArgs = 1, .usage = "?event?", .oneUndoStep = true};
inline constexpr CommandRow listBackspace{.name = "listBackspace", .maxArgs = 1, .usage = "?event?",
                                          .oneUndoStep = true};
// tooltips and the resting cursor
inline constexpr CommandRow tooltipPointer{.name = "tooltipPointer", .minArgs = 3, .maxArgs = 3,
                                           .usage = "widget pointerX pointerY"};
inline constexpr CommandRow tooltipHide{.name = "tooltipHide"};
inline constexpr CommandRow tooltipShow{.name = "tooltipShow"};
inline constexpr CommandRow cursorAwake{.name = "cursorAwake"};
inline constexpr CommandRow cursorRest{.name = "cursorRest"};
// the "Find a note" window
inline constexpr CommandRow findNote{.name = "findNote", .maxArgs = 1, .usage = "?event?"};
inline constexpr CommandRow findNarrow{.name = "findNarrow", .maxArgs = 3, .usage = "?name index operation?"};
inline constexpr CommandRow findMove{.name = "findMove", .minArgs = 1, .maxArgs = 1, .usage = "step"};
inline constexpr CommandRow findOpen{.name = "findOpen", .maxArgs = 1, .usage = "?event?"};
inline constexpr CommandRow findClose{.name = "findClose", .maxArgs = 1, .usage = "?event?"};
// the stacking tick
inline constexpr CommandRow topOrNot{.name = "topOrNot"};
// the text area's view, for the scroll indicator
inline constexpr CommandRow noteScrolled{.name = "noteScrolled", .minArgs = 2, .maxArgs = 2, .usage = "first last"};
// note documents and pictures
inline constexpr CommandRow openFileChoose{.name = "openFileChoose"};
inline constexpr CommandRow openFile{.name = "openFile", .minArgs = 1, .maxArgs = 1, .usage = "path"};
// openFile without the message that the note opened: a note coming back at login
inline constexpr CommandRow restoreNote{.name = "restoreNote", .minArgs = 1, .maxArgs = 1, .usage = "path"};
inline constexpr CommandRow saveNote{.name = "saveNote", .maxArgs = 1, .usage = "?event?"};
inline constexpr CommandRow saveNoteAs{.name = "saveNoteAs"};
inline constexpr CommandRow autoSave{.name = "autoSave"};
inline constexpr CommandRow noteModified{.name = "noteModified"};
inline constexpr CommandRow photoInserter{.name = "photoInserter", .changesNote = true, .oneUndoStep = true};
inline constexpr CommandRow clearCache{.name = "clearCache"};
// changes made elsewhere: a watched folder changed, the bound note's file
// is checked once the change has settled, the notice's two choices and its
// close, and the "Find a note" list following its folder
inline constexpr CommandRow folderChanged{.name = "folderChanged", .minArgs = 2, .maxArgs = 2, .usage = "folder name"};
inline constexpr CommandRow checkNoteFile{.name = "checkNoteFile"};
inline constexpr CommandRow takeOtherVersion{.name = "takeOtherVersion"};
inline constexpr CommandRow keepThisVersion{.name = "keepThisVersion"};
inline constexpr CommandRow closeNotice{.name = "closeNotice"};
inline constexpr CommandRow findFollow{.name = "findFollow"};
// the clipboard, with the note's formatting and pictures
inline constexpr CommandRow copyNote{.name = "copyNote", .maxArgs = 1, .usage = "?event?", .needsSelection = true};
inline constexpr CommandRow cutNote{.name = "cutNote", .maxArgs = 1, .usage = "?event?", .changesNote = true,
                                    .needsSelection = true, .oneUndoStep = true};
inline constexpr CommandRow pasteNote{.name = "pasteNote", .maxArgs = 1, .usage = "?event?", .changesNote = true,
                                      .oneUndoStep = true};
inline constexpr CommandRow pasteSelection{.name = "pasteSelection", .minArgs = 2, .maxArgs = 2, .usage = "x y",
                                           .changesNote = true, .oneUndoStep = true};
inline constexpr CommandRow selectionAsHtml{.name = "selectionAsHtml", .minArgs = 2, .maxArgs = 2,
                                            .usage = "offset maxChars"};
inline constexpr CommandRow selectionAsFragment{.name = "selectionAsFragment", .minArgs = 2, .maxArgs = 2,
                                                .usage = "offset maxChars"};
// files dropped on the note window (app/file_drop.hpp)
inline constexpr CommandRow dropFiles{.name = "dropFiles", .minArgs = 3, .maxArgs = 3, .usage = "screenX screenY files"};
inline constexpr CommandRow dropPictures{.name = "dropPictures", .minArgs = 2, .maxArgs = 2, .usage = "index pictures",
                                         .changesNote = true, .oneUndoStep = true};
// clang-format on

}  // namespace commands

// Defines every command of the program, formatting's and app's, when the
// interpreter is created. A command whose row changes the note counts as a
// change as it starts, so that the autosave tick sees it even when it
// stops half-way. Each command carries `window`, the note window it works on.
void defineAllCommands(NoteWindow &window);
