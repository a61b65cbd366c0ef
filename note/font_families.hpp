// Font families chosen at start-up: the text area's and the code font's.
// They stay program-wide on purpose: they depend only on the fonts the
// system has installed, are chosen once before any window is built, and
// every window of the process would choose the same; no note owns them.
#pragma once

#include <string>

extern std::string textFontFamily;
extern std::string codeFontFamily;
