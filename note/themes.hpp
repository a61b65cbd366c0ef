// The four accent themes: the colour of the title bar, its controls and the
// emphasised text, and the line that names the theme in a note file.
#pragma once

#include <array>
#include <string_view>

struct AccentTheme {
    const char *name;       // "yellow"
    const char *operation;  // "accentyellow", also the Tcl command
    const char *label;      // menu label, "Yellow"
    const char *colour;     // accent colour, "#E6B905"
    const char *themeLine;  // line in a note file, "accentyellow()"
};

extern const std::array<AccentTheme, 4> accentThemes;  // yellow, pink, green, blue

// The theme the window starts with.
const AccentTheme &startTheme();

// The theme a note file's theme line names, or nullptr for an unknown line.
const AccentTheme *themeOfLine(std::string_view line);
