// The text cursor blinks while the user works in the note, and rests,
// shown steadily, once a while has passed with no key or click, as the
// desktop's own text fields do (GTK's cursor blink timeout is 10 s). A
// resting cursor wakes nothing: a note left alone does no work at all.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

#include <chrono>

// How long the cursor blinks after the last key or click.
inline constexpr std::chrono::milliseconds cursorBlinkTime{10000};

// Puts the text area's cursor under this rule. The bindings sit on a
// binding tag of their own, before the text area's, so that a key whose
// binding breaks still counts.
void installCursorBlink(NoteWindow &window);

// The commands behind it.
tk::Obj cursorAwake(NoteWindow &window, const tk::Args &args);  // a key, a click or the focus came
tk::Obj cursorRest(NoteWindow &window, const tk::Args &args);   // the blinking time may be over
