// One window per note, and every note at once: the note window tells the
// other Scrivlet processes which note file it shows, a note already shown
// elsewhere is brought to the front instead of being opened twice, and
// `scrivlet --show-all` / `--hide-all` show or hide every note window.
#pragma once

class NoteWindow;

#include "platform/note_windows.hpp"

#include <string>

// The whole run of `scrivlet --show-all` or `--hide-all`: no window of its
// own, no toolkit. Returns the exit code (0, or 1 with one line on stderr).
int gatherNotes(platform::NoteWindowsAction action);

// Opening `file`: when another note window shows it, that window comes to
// the front and this returns true; the caller then opens nothing.
bool raiseWindowShowingNote(const std::string &file);

// The binding of `window` has changed: the other processes learn it.
// Failures are reported, never thrown: the binding itself stands.
void noteBindingChanged(NoteWindow &window);
