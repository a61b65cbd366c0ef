// Notes come back at the next login, where they were: every note window
// bound to a file keeps an autostart entry (on Linux an XDG desktop entry
// in ${XDG_CONFIG_HOME:-~/.config}/autostart/, on Windows a shortcut in the
// Startup folder) that starts this program on that file at that place. The
// desktop runs it at login; a note closed on purpose takes its entry away.
// No settings file of our own is kept: what the desktop needs is where the
// desktop looks for it.
#pragma once

#include "app/placement.hpp"
#include "note/note_window.hpp"

#include <filesystem>
#include <optional>
#include <string>

// The program's own process keeps entries; tests that build a note window
// inside the test process do not.
void enableAutostartEntries(NoteWindow &window);

// The note window's place as last seen (start-up, the end of a drag, the
// end of the session), kept so that an entry can be written without
// asking the display.
void rememberNotePlace(NoteWindow &window, NotePlace place);
std::optional<NotePlace> rememberedNotePlace(NoteWindow &window);

// Writes (atomically) the entry that brings the window's note `notePath`
// back at the remembered place. With `dropPrevious` (the user opened
// another note in the window, or saved it under another name) the entry
// of the file the window showed before goes. Failures are reported on
// stderr, never thrown: a note is kept whether or not its entry is.
void keepNoteAtLogin(NoteWindow &window, const std::string &notePath, bool dropPrevious);
// Takes away the entry of `notePath` (the note was closed on purpose).
void forgetNoteAtLogin(NoteWindow &window, const std::string &notePath);
// Takes away the entry of `notePath` before any window is made: a note
// that is not to come back at login any more (app/outside_changes.hpp).
void removeNoteEntry(const std::string &notePath);

// ---- the entry's text, for the tests too ---------------------------------

// The entry's file name for a note file (ending ".desktop" or ".lnk"): one
// per file (an absolute path, links resolved), so two windows on one file
// share one entry.
std::string autostartEntryName(const std::filesystem::path &absoluteNote);
// One argument of an Exec line, quoted by the Desktop Entry rules: in
// double quotes, with '"', '`', '$' and '\' escaped by '\', '%' doubled,
// and then escaped as a string value ('\' doubled, line ends as "\n").
std::string execArgument(const std::string &word);
// The whole desktop entry (Linux) for `program` opening `note` at `place`.
std::string autostartEntryText(const std::filesystem::path &program, const std::filesystem::path &note,
                               NotePlace place);
