// Files dropped on the note window from a file manager or any program that
// drags files: pictures go into the note at the drop point, through the
// same path as an inserted picture; note files open in their own windows;
// anything else is refused.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

// The note window takes dropped files from now on (through the commands
// below, which reach `window` as every command does). Throws when the
// window system cannot be told.
void acceptDroppedFiles(NoteWindow &window);

// dropFiles screenX screenY files: the files (a list of paths, in the
// order they were dropped) dropped with the pointer at that point of the
// screen. Note files open; the pictures go to dropPictures at the text
// position under the point; a picture of a kind a note does not take is
// told on screen and on stderr, anything else is left alone. Returns 1
// when any file was used, else 0. Changes the note only through
// dropPictures.
tk::Obj dropFiles(NoteWindow &window, const tk::Args &args);

// dropPictures index pictures: inserts the pictures (a list of paths) one
// after another at `index`, as the insert-picture command does; one that
// cannot be used is told on screen and on stderr. Returns how many went in.
tk::Obj dropPictures(NoteWindow &window, const tk::Args &args);
