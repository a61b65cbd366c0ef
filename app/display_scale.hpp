// The note window at the desktop's scale: every size in pixels multiplied
// by the desktop's factor, and the double-size images from 1.5 up. At
// 96 dpi, or where the desktop names no scale, nothing changes.
#pragma once

#include "platform/tcl.hpp"

#include <string>

// Reads the desktop's scale and sets the toolkit's to match (text in
// points grows with it). Runs at start-up, before any widget is built.
void applyDesktopScale();

// A size in pixels at the desktop's scale, rounded to whole pixels.
int scaledPixels(int pixels);
// A list of sizes in pixels, such as a grid's "-padx {150 20}", scaled.
tk::Obj scaledPixelList(const char *pixels);

// The file of a resource image at the desktop's scale.
std::string scaledImageFile(const std::string &file);
