// The note-document commands: binding the window to a note file (open,
// save, save-as, the autosave tick) and the picture commands, with the file
// dialogs and message boxes they show. The file format and the picture
// cache themselves are storage's.
#pragma once

#include "platform/tcl.hpp"

#include <optional>
#include <string>

// The autosave tick's period: a bound note is saved this long after it changed.
inline constexpr int autoSaveMilliseconds = 3000;

tk::Obj openFileChoose(const tk::Args &args);     // openFileChoose
tk::Obj openFileCommand(const tk::Args &args);    // openFile path
tk::Obj restoreNoteCommand(const tk::Args &args); // restoreNote path: openFile without its message
tk::Obj saveNoteCommand(const tk::Args &args);    // saveNote
tk::Obj saveNoteAsCommand(const tk::Args &args);  // saveNoteAs
tk::Obj autoSaveCommand(const tk::Args &args);    // autoSave
tk::Obj noteModified(const tk::Args &args);       // noteModified: the text area's modified flag changed

// The autosave tick is armed by a change, not by the clock: typing (the
// text area's modified flag) and every command that counts in
// noteChanges arm it, and it arms itself again while a save fails.
// startAutosave turns that on for the window (and arms the tick when the
// note has changed already); until then armAutosave does nothing.
void startAutosave();
void armAutosave();
tk::Obj photoInserter(const tk::Args &args);      // photoInserter

// Quitting and the end of the session: saves a bound note when it changed
// since it was last read or written. Writes a failure to stderr and
// returns it.
std::optional<std::string> saveBeforeLeaving();
// Writes the whole note into a new file of its own, named as rescued and
// when, in the first place that takes it (app/session_end.hpp), binds the
// window to it and returns its path. Nothing took it: nullopt, with the
// note's whole text on stderr.
std::optional<std::string> rescueNote();
