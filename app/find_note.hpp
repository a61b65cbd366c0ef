// The "Find a note" window: a search field over the notes in the notes
// folder, newest first, narrowing as the user types to the notes that hold
// every typed word; the chosen note opens in the window that shows it, or
// else in a new note window.
#pragma once

#include "app/dialog_titles.hpp"

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

#include <filesystem>
#include <string>
#include <vector>

// Its title, which the stacking tick counts among the program's own windows.

namespace findWidgets {
inline constexpr const char *window = ".find";
inline constexpr const char *search = ".find.search";
inline constexpr const char *list = ".find.list";
inline constexpr const char *scroll = ".find.scroll";
}  // namespace findWidgets

// A note of the notes folder as the list shows it.
struct FoundNote {
    std::filesystem::path file;
    std::string title;       // its first line that is not blank, or its file name when it cannot be read
    std::string changed;     // when it last changed, local time
    long long changedSeconds = 0;
    std::string folded;      // its text, case-folded; the file name of an unreadable note
    bool readable = true;
    // A conflict copy (storage/conflict_copies.hpp): listed right under the
    // note it belongs to when that note is in the folder.
    bool conflict = false;
};

// The notes (*.scrvlt) of `folder`, newest first, each conflict copy right
// under its note (or in its own place when its note is not there). Every
// file is read with the note reader; a file that cannot be read is listed
// all the same.
std::vector<FoundNote> findableNotes(const std::filesystem::path &folder);

// The indices of the notes that hold every word of `query` (case-folded
// as the notes are); all of them for a query without words.
std::vector<size_t> narrowNotes(const std::vector<FoundNote> &notes, const std::string &query);

// Tcl commands: `findNote` opens the window (Ctrl+Shift+F, the menu),
// `findNarrow` narrows the list to the search field, `findMove` moves the
// choice up or down, `findOpen` opens the chosen note, `findClose` closes.
tk::Obj findNote(NoteWindow &window, const tk::Args &args);
tk::Obj findNarrow(NoteWindow &window, const tk::Args &args);
tk::Obj findMove(NoteWindow &window, const tk::Args &args);
tk::Obj findOpen(NoteWindow &window, const tk::Args &args);
tk::Obj findClose(NoteWindow &window, const tk::Args &args);
// `findFollow`: the folder changed while the window is open; the list is
// read again, the search and the chosen note kept.
tk::Obj findFollow(NoteWindow &window, const tk::Args &args);
