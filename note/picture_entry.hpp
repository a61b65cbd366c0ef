// One picture of a note: the cached PNG's path without ".png", the
// picture's text index and the name it is embedded under in the text area.
#pragma once

#include <string>

struct PictureEntry {
    std::string stem;
    std::string index;
    std::string name;
    bool operator==(const PictureEntry &) const = default;
};
