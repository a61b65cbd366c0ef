// The note file itself: reading a note to open it, saving a note into its
// file (or, when another program changed that, into a conflict copy beside
// it), rescuing a note into a file of its own, and listing the notes of a
// folder. Every note file is read through readNoteFileText. No toolkit
// here: what the window shows and asks is app's.
#pragma once

#include "platform/atomic_file.hpp"
#include "platform/exclusive_file.hpp"
#include "storage/note_format.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// How a note file's name ends.
inline constexpr const char *noteExtension = ".scrvlt";

// The text of the note file `file`: a regular file of at most
// largestNoteFile bytes, decoded (platform/text_encoding.hpp). Throws
// std::runtime_error("cannot read FILE: why").
std::string readNoteFileText(const std::filesystem::path &file);

// The error of a note that was read but cannot be shown:
// "cannot open note PATH: why".
std::runtime_error noteOpenError(const std::string &path, const std::string &why);

// A note file read to be opened.
struct ReadNote {
    // The file's identity, taken just before it was read.
    std::optional<platform::FileIdentity> identity;
    // Its style runs' boundaries are positions: line.column or "end",
    // possibly with a character offset.
    NoteFile file;
    // For a note: the text the note writer gives for it once an open has
    // put it into the text area, before anything changes it. That is the
    // content with the line ends the text area and the pictures past its
    // last line give it, and the style runs as the text area reports them
    // with no selection on the text (a saved selection is no part of the
    // note) and neighbouring runs of the same tags as one. Empty for a file
    // that is no note.
    std::string shownText;
};

// Reads the note file `path` to open it. Throws std::runtime_error:
// readNoteFileText's when it cannot be read, noteOpenError's when its
// sections do not read or a run boundary names anything but a position.
ReadNote readNote(const std::string &path);

// Where a save went.
struct SavedNote {
    std::string path;  // the file that holds the note now
    platform::FileIdentity identity;
    bool conflictCopy = false;  // the bound file was changed elsewhere and kept; `path` is a copy beside it
};

// Saves the note file text `text` into `path`, whose identity was
// `lastIdentity` when the window last read or wrote it. When the file there
// has another identity now (another program, or another note window,
// changed it), it is left alone and the note goes into a new file beside
// it, "NAME (conflict DATE TIME).scrvlt"; that name is claimed with the
// copy, so windows that save one file at the same moment each keep theirs.
// The check and the replacement are one step for every note window
// (platform/exclusive_file.hpp). Throws std::runtime_error naming the file.
SavedNote saveNoteFile(const std::string &path, const std::string &text,
                       const std::optional<platform::FileIdentity> &lastIdentity);

// Writes the note file text `text` into `path` whole, over whatever file is
// there (save-as). Throws std::runtime_error naming the file.
platform::FileIdentity saveNoteFileAs(const std::string &path, const std::string &text);

// A note rescued into a file of its own.
struct RescuedNote {
    std::optional<platform::NewFile> file;  // nullopt when no place took it
    std::string refusals;                   // why the places before refused it, "; " between them
};

// Writes the note file text `text` into a new file "rescued DATE TIME.scrvlt"
// (or "rescued DATE TIME 2.scrvlt" ...) in the first place that takes it:
// `notesFolder`, then the user's data folder (made when missing, readable
// by the user alone, never one another user holds), then the home folder.
// Throws std::runtime_error("cannot rescue the note into NOTESFOLDER: why")
// when the text cannot be written in the note file encoding.
RescuedNote rescueNoteFile(const std::filesystem::path &notesFolder, const std::string &text);

// A note of a folder as a listing of the notes has it.
struct ListedNote {
    std::filesystem::path file;
    long long changedSeconds = 0;     // when it last changed, in seconds since the epoch (0 when unknown)
    std::optional<std::string> text;  // as the note reader gives it; nullopt when it cannot be read
};

// The note files (*.scrvlt) directly in `folder`, newest first (by name
// among equals), each read with the note reader; a file that cannot be read
// is listed all the same. A folder that cannot be read lists nothing.
std::vector<ListedNote> listNotes(const std::filesystem::path &folder);
