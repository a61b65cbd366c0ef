// The note-document commands: binding the window to a note file (open,
// save, save-as, the autosave tick) and the picture commands, with the file
// dialogs and message boxes they show. The file format and the picture
// cache themselves are storage's.
#pragma once

#include "platform/tcl.hpp"

tk::Obj openFileChoose(const tk::Args &args);     // openFileChoose
tk::Obj openFileCommand(const tk::Args &args);    // openFile path
tk::Obj saveNoteCommand(const tk::Args &args);    // saveNote
tk::Obj saveNoteAsCommand(const tk::Args &args);  // saveNoteAs
tk::Obj autoSaveCommand(const tk::Args &args);    // autoSave
tk::Obj photoInserter(const tk::Args &args);      // photoInserter
tk::Obj clearCacheCommand(const tk::Args &args);  // clearCache
