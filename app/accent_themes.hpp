// Applying an accent theme to the note window, and the four theme commands
// (accentyellow, accentpink, accentgreen, accentblue) that the menu runs.
#pragma once

#include "note/themes.hpp"
#include "platform/tcl.hpp"

// Sets a theme: flags, title bar and its controls, the emphColor tag. The
// window shows it when the event loop next redraws it.
void setAccentTheme(const AccentTheme &theme);

// Applies a theme: flags, title bar and its controls, the emphColor tag,
// then a full update of the window.
void applyAccentTheme(const AccentTheme &theme);

// The theme command named `operation` ("accentyellow"...).
tk::Procedure themeCommand(const AccentTheme &theme);
