// Applying an accent theme to the note window, and the four theme commands
// (accentyellow, accentpink, accentgreen, accentblue) that the menu runs.
#pragma once

#include "note/command_row.hpp"
#include "note/note_window.hpp"
#include "note/themes.hpp"
#include "platform/tcl.hpp"

// Sets the theme of `window`: flags, title bar and its controls, the emphColor tag. The
// window shows it when the event loop next redraws it.
void setAccentTheme(NoteWindow &window, const AccentTheme &theme);

// Applies a theme to `window`: flags, title bar and its controls, the emphColor tag,
// then a full update of the window.
void applyAccentTheme(NoteWindow &window, const AccentTheme &theme);

// The theme command named `operation` ("accentyellow"...).
WindowProcedure themeCommand(const AccentTheme &theme);
