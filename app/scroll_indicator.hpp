// A slim bar in the accent colour at the right edge of the text area, shown
// while the note is longer than the window: where the view stands in the
// whole text, and that there is more. The text area tells it whenever its
// view changes (-yscrollcommand), so an idle note does no work for it.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

// Makes the bar (hidden) over the text area and has the text area report
// its view to it. The window's accent theme gives its colour.
void buildScrollIndicator(const NoteWindow &window);

// noteScrolled first last: the text area's view, as fractions of the whole
// text; the bar shows it, or hides when the whole text is in view.
tk::Obj noteScrolled(const tk::Args &args);
