// Process-global state of the note window that the app folder owns.
#pragma once

#include <string>
#include <vector>

// Theme flags: exactly one is true; yellow at start-up.
extern bool yellowTheme;
extern bool pinkTheme;
extern bool greenTheme;
extern bool blueTheme;

// The title-bar controls that an accent theme recolours, in order:
// new, save, openlink, menu, close_button.
extern std::vector<std::string> accentItems;

// Font families chosen at start-up: the text area's and the code font's.
extern std::string textFontFamily;
extern std::string codeFontFamily;

// Puts the state above back to its start-up values.
void resetAppState();
