// The note-document commands: binding the window to a note file (open,
// save, save-as, the autosave tick) and the picture commands, with the file
// dialogs and message boxes they show. The file format and the picture
// cache themselves are storage's.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"
#include "storage/note_file.hpp"

#include <optional>
#include <string>

// The autosave tick's period: a bound note is saved this long after it changed.
inline constexpr int autoSaveMilliseconds = 3000;

tk::Obj openFileChoose(NoteWindow &window, const tk::Args &args);     // openFileChoose
tk::Obj openFileCommand(NoteWindow &window, const tk::Args &args);    // openFile path
tk::Obj restoreNoteCommand(NoteWindow &window, const tk::Args &args); // restoreNote path: openFile without its message
tk::Obj saveNoteCommand(NoteWindow &window, const tk::Args &args);    // saveNote
tk::Obj saveNoteAsCommand(NoteWindow &window, const tk::Args &args);  // saveNoteAs
tk::Obj autoSaveCommand(NoteWindow &window, const tk::Args &args);    // autoSave
tk::Obj noteModified(NoteWindow &window, const tk::Args &args);       // noteModified: the text area's modified flag changed

// The autosave tick is armed by a change, not by the clock: typing (the
// text area's modified flag) and every command that counts in
// the window's change counter arm it, and it arms itself again while a save fails.
// startAutosave turns that on for the window (and arms the tick when the
// note has changed already); until then armAutosave does nothing.
void startAutosave(NoteWindow &window);
void armAutosave(NoteWindow &window);
tk::Obj photoInserter(NoteWindow &window, const tk::Args &args);      // photoInserter

// Why the note leaves its window.
enum class NoteLeaving {
    quit,         // the window closes: Ctrl+Q, Quit, the close button
    openAnother,  // another note takes the window's place
    sessionEnd,   // the session ends, however it comes
};

// Keeps the note before it leaves its window, as `situation` asks. A bound
// note is saved when it changed since it was last read or written. When
// that fails, quitting and the end of the session rescue it into a file of
// its own (saying so on screen when quitting), while opening another note
// throws the failure. An unbound note with text asks first when quitting
// or opening another note (app/window_controls.hpp's questions), and is
// rescued at the end of the session. Quitting takes the note's autostart
// entry away; the end of the session keeps it (app/autostart.hpp). True
// when the note may go; false when it stays: the user cancelled, a save-as
// was asked for (quitting) or did not happen, or nothing took the note.
bool leaveNote(NoteWindow &window, NoteLeaving situation);

// ---- the note as it stands, for the note's outside changes --------------

// Whether anything changed the note since it was last opened or saved.
bool noteChangedSinceSaved(const NoteWindow &window);
// The note file text of the note as it stands.
std::string currentNoteText(NoteWindow &window);
// Writes `text` into the bound file; when another program, or another note
// window, changed the file since this window last read or wrote it, the
// file is left alone: the note goes into a conflict copy beside it
// (saveNoteFile), and the window is bound to the copy from then on. A bound
// file deleted elsewhere is not made again: the note becomes unbound
// (app/outside_changes.hpp). Throws std::runtime_error naming the file.
void writeBoundNote(NoteWindow &window, const std::string &text);
// Binds the window to `path` with what the file holds now (`text`, as the
// note writer gives it, and `identity`): the note as it stands is saved
// there. Whoever follows the binding is told.
void bindTo(NoteWindow &window, const std::string &path, std::string text,
            std::optional<platform::FileIdentity> identity);
// Puts the note `read` from `path` into the window in place of the one
// there, as an open does (text, pictures, style, theme; undo starts anew)
// and binds the window to it, without a message and without its autostart
// entry. Throws std::runtime_error when its pictures cannot be shown; the
// window is unchanged then.
void showReadNote(NoteWindow &window, const std::string &path, ReadNote read);
