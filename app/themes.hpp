// The four accent themes.
#pragma once

#include <array>

struct AccentTheme {
    const char *name;       // "yellow"
    bool *flag;             // yellowTheme
    const char *operation;  // "accentyellow", also the Tcl command
    const char *label;      // menu label, "Yellow"
    const char *colour;     // accent colour, "#E6B905"
    const char *themeLine;  // line in a note file, "accentyellow()"
};

extern const std::array<AccentTheme, 4> accentThemes;  // yellow, pink, green, blue

// The theme whose flag is true (exactly one is).
const AccentTheme &activeAccentTheme();

// Applies a theme: flags, title bar and its controls, the emphColor tag,
// then a full update of the window.
void applyAccentTheme(const AccentTheme &theme);
