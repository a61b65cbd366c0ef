// The end of the session, however it comes: a signal (logging out, the
// terminal closed, Ctrl+C), the display going away under the note, or the
// X session manager asking. Each time a bound note is saved if it changed
// and an unbound note with text is rescued into a file of its own; the
// note then keeps its autostart entry, so that it comes back at the next
// login (app/autostart.hpp).
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

// Watches for every end of the session and keeps autostart entries; the
// program's own process calls it once the window is on screen.
void watchSessionEnd(NoteWindow &window);

// The commands.
tk::Obj sessionEnd(NoteWindow &window, const tk::Args &args);   // a signal, or the session manager's Die: keep the note, leave
tk::Obj displayLost(NoteWindow &window, const tk::Args &args);  // the display is gone: keep the note without asking it anything
tk::Obj sessionSave(NoteWindow &window, const tk::Args &args);  // the session manager's SaveYourself: 1 when the note is kept
tk::Obj noteMoved(NoteWindow &window, const tk::Args &args);    // the end of a drag: the entry follows the window
