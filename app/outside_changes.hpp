// Changes made elsewhere: by a sync tool bringing a note from another
// computer, another program, or another note window. The folder of the
// bound note, the picture cache and (while "Find a note" is open) the notes
// folder are watched (platform/folder_watch.hpp); nothing is polled.
//
// - The bound note's file replaced while the note has no unsaved changes:
//   the new note is taken in place (text, formatting, pictures, theme), the
//   cursor and the view kept as near as they can be, and the window is
//   bound to the new file, so the next save goes into it. Nothing is
//   written back for it.
// - Replaced while the note holds unsaved words: both are kept (the words
//   go into a conflict copy beside the note at once), and a notice in the
//   window offers to take the other version or keep this one.
// - Deleted from its folder: the note keeps its text, becomes unbound and
//   says so; its autostart entry goes. Nothing makes the file again unasked.
// - A cached picture arriving after its note shows in place of its
//   placeholder.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

#include <string>

// Watches the folders the window follows now; called whenever the binding
// changes and when "Find a note" opens or closes.
void watchNoteFolders(NoteWindow &window);

// True, and the note unbound with its notice shown, when the window is
// bound to a file that was deleted from its folder since it was read or
// written. A folder that is gone as a whole (a drive not mounted now) may
// come back: the note stays bound, and its saves fail until then.
bool boundNoteFileGone(NoteWindow &window);

// Whether a note coming back at login (`--restore FILE`) is to open: not
// when its file is gone, nor when it is a sync tool's conflict copy (those
// are listed under their note by "Find a note"). When not, its autostart
// entry goes, said in one line on stderr.
bool noteComesBack(const std::string &file);

tk::Obj folderChanged(NoteWindow &window, const tk::Args &args);     // folderChanged folder name: from the folder watch
tk::Obj checkNoteFile(NoteWindow &window, const tk::Args &args);     // checkNoteFile: once a change has settled
tk::Obj takeOtherVersion(NoteWindow &window, const tk::Args &args);  // takeOtherVersion: the notice's first choice
tk::Obj keepThisVersion(NoteWindow &window, const tk::Args &args);   // keepThisVersion: its second
tk::Obj closeNotice(NoteWindow &window, const tk::Args &args);       // closeNotice
