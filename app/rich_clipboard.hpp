// Copy, cut and paste with the note's formatting and pictures: the text
// area's side of the clipboard (the forms are storage/rich_clipboard.hpp's,
// the clipboard itself platform/clipboard.hpp's).
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

// Ctrl+C, Ctrl+X, Ctrl+V: each takes the key event as an optional word.
tk::Obj copyNote(NoteWindow &window, const tk::Args &args);
tk::Obj cutNote(NoteWindow &window, const tk::Args &args);
tk::Obj pasteNote(NoteWindow &window, const tk::Args &args);
// The middle click at x y: the PRIMARY selection goes in there.
tk::Obj pasteSelection(NoteWindow &window, const tk::Args &args);
// What another program gets of the selected text in PRIMARY: `offset
// maxChars`, as Tk's selection handlers take them.
tk::Obj selectionAsHtml(NoteWindow &window, const tk::Args &args);
tk::Obj selectionAsFragment(NoteWindow &window, const tk::Args &args);

// Makes the text area offer its selected text as HTML and in the
// program's own form, besides text, while it owns PRIMARY.
void offerSelectionForms();
