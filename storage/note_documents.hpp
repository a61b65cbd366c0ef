// Binding the note window to a note file: open, save, save-as, autosave.
// The commands themselves are Tcl commands (openFileChoose, openFile,
// saveNote, saveNoteAs, autoSave); the dialogs and message boxes are
// reached through the Tcl commands tk_getOpenFile, tk_getSaveFile and
// tk_messageBox.
#pragma once

#include <string>

// How messages show a note's path. On Windows a path on drive C: loses
// everything from its first "C:/" up to its last "/"; elsewhere an absolute
// path is shown by its file name alone. Other paths are shown whole.
std::string shownNameDriveC(const std::string &path);
std::string shownNameAbsolute(const std::string &path);
std::string shownName(const std::string &path);
