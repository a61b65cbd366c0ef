/*
 * Defines shared theme and font state; accentThemes holds pointers to the flags.
 */
#include "app/state.hpp"

bool yellowTheme = true;
bool pinkTheme = false;
bool greenTheme = false;
bool blueTheme = false;
std::vector<std::string> accentItems;
std::string textFontFamily = "Segoe UI";
std::string codeFontFamily = "Consolas";

void resetAppState()
{
    // One flag must stay true, or activeAccentTheme throws.
    yellowTheme = true;
    pinkTheme = greenTheme = blueTheme = false;
    accentItems.clear();
}
