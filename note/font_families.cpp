/*
 * Defines both font families with the values they hold until start-up chooses.
 */
#include "note/font_families.hpp"

std::string textFontFamily = "Segoe UI";
std::string codeFontFamily = "Consolas";
