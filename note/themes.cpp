/*
 * Holds the accent theme table and finds a row by its note-file line.
 */
#include "note/themes.hpp"

const std::array<AccentTheme, 4> accentThemes{{
    {"yellow", "accentyellow", "Yellow", "#E6B905", "accentyellow()"},
    {"pink", "accentpink", "Pink", "#EB8EC6", "accentpink()"},
    {"green", "accentgreen", "Green", "#65BA5A", "accentgreen()"},
    {"blue", "accentblue", "Blue", "#59C0E7", "accentblue()"},
}};

// The start theme is row 0, so reordering the table changes it.
const AccentTheme &startTheme() { return accentThemes[0]; }

const AccentTheme *themeOfLine(std::string_view line)
{
    // The match is exact: "accentpink()" finds pink, "accentpink" finds nothing.
    for (const AccentTheme &theme : accentThemes)
        if (line == theme.themeLine) return &theme;
    return nullptr;
}
