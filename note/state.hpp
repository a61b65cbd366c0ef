// The note window's process-global state, in one place. Each name is
// defined once, in note/state.cpp; everything else reads and writes it
// through this header.
#pragma once

#include <optional>
#include <string>
#include <vector>

// ---- accent theme flags: exactly one is true; yellow at start-up ---------
extern bool yellowTheme;
extern bool pinkTheme;
extern bool greenTheme;
extern bool blueTheme;

// The title-bar controls that an accent theme recolours, in order: new,
// save, openlink, menu, close_button. Filled while the title bar is built.
extern std::vector<std::string> accentItems;

// Font families chosen at start-up: the text area's and the code font's.
extern std::string textFontFamily;
extern std::string codeFontFamily;

// ---- the current note -----------------------------------------------------

// The note file the window is bound to; empty while unbound.
extern std::optional<std::string> openedFileName;
// True once the window is bound to a note file; the autosave tick acts only then.
extern bool saved;

// ---- pictures -------------------------------------------------------------

// One picture of the note: the cached PNG's path without ".png", the
// picture's text index and the name it is embedded under in the text area.
struct PictureEntry {
    std::string stem;
    std::string index;
    std::string name;
    bool operator==(const PictureEntry &) const = default;
};

extern std::vector<PictureEntry> images;
// Names of the photo images kept loaded while the text area shows them.
extern std::vector<std::string> allImagesGroup;
extern long imgNumberName;
extern std::vector<PictureEntry> deletedImages;

// Puts every name above back to its start-up value (the font families
// stay as chosen).
void resetNoteState();
