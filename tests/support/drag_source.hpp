// Test support: a real drag source of files (tests/support/drag_source.py,
// a GTK program that speaks XDND itself) and a user's hand that carries its
// files onto a window with the real pointer, through xdotool.
#pragma once

#include "tests/support/program.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class DragSource {
public:
    // Shows the source window at (x, y) of the screen (clear of the
    // windows the files go to), offering `files`; its output is kept in
    // `folder`.
    DragSource(const std::filesystem::path &folder, const std::vector<std::filesystem::path> &files, int x = 1300,
               int y = 1000);
    // Whether the window came up.
    bool ready() const { return ready_; }
    // Whether the source has printed `word` as a line: "accepted" (the
    // window under the pointer said it would take the files), "dropped",
    // "refused".
    bool says(const std::string &word) const;
    std::string output() const;

    // Presses the first button on the source, carries the files to (x, y)
    // of `window` as a hand does, and lets go there: once the window has
    // said it would take them when `expectAccepted`, else after the same
    // moves. Returns what the source said of the drop: "dropped" or
    // "refused" (with " (never accepted)" added when an expected yes did
    // not come).
    std::string dragTo(const std::string &window, int x, int y, bool expectAccepted);

private:
    int x_, y_;
    std::unique_ptr<Program> process_;
    bool ready_ = false;
};
