// Where a note window goes when it comes back at login: the place it was
// at, moved onto the screens the display has now.
#pragma once

#include "platform/monitors.hpp"

#include <optional>
#include <string>
#include <vector>

struct NotePlace {
    int x = 0, y = 0;
    bool operator==(const NotePlace &) const = default;
};

// "X,Y" (whole numbers, either may be negative) as given to --position;
// nullopt for anything else.
std::optional<NotePlace> parsePlace(const std::string &text);
std::string placeText(NotePlace place);

// The place for a window of `width` x `height` whose top-left corner was
// at `place`: unchanged when the window lies wholly on one monitor;
// otherwise moved the least distance that puts it wholly on a monitor,
// the nearest one (a window larger than a monitor keeps its top-left
// corner on it). No monitors: unchanged.
NotePlace placeOnMonitors(NotePlace place, int width, int height, const std::vector<platform::ScreenArea> &monitors);
