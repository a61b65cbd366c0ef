// Process-global state of the current note and its pictures.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One picture of the note: the cached PNG's path without ".png", the
// picture's text index and the name it is embedded under in the text area.
struct PictureEntry {
    std::string stem;
    std::string index;
    std::string name;
    bool operator==(const PictureEntry &) const = default;
};

// The note file the window is bound to; empty while unbound.
extern std::optional<std::string> openedFileName;
// True once the window is bound to a note file; the autosave tick acts only then.
extern bool saved;
extern std::vector<PictureEntry> images;
// Names of the photo images kept loaded while the text area shows them.
extern std::vector<std::string> allImagesGroup;
extern long imgNumberName;
extern std::vector<PictureEntry> deletedImages;

void resetStorageState();
