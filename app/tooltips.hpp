// Tooltips on the image buttons: what a button does, shown next to the
// pointer once it has rested on the button for a moment.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

// Gives every image button its tooltip. The bindings sit on a binding tag
// of their own, after the button's, so the hover images keep theirs.
void installTooltips(NoteWindow &window);

// The commands behind those bindings.
tk::Obj tooltipPointer(NoteWindow &window, const tk::Args &args);  // widget rootX rootY: the pointer entered or moved
tk::Obj tooltipHide(NoteWindow &window, const tk::Args &args);     // the pointer left, or a button was pressed
tk::Obj tooltipShow(NoteWindow &window, const tk::Args &args);     // the pointer has rested
