// The text area's adapter: the one place that moves a note between the
// text area `notes` and a note document, turning the text area's dumps into
// style runs and picture indices and back. Its pictures side keeps the
// picture list of the note window in step with the embedded pictures.
#pragma once

#include "note/note_window.hpp"
#include "storage/note_format.hpp"

#include <chrono>
#include <string>
#include <vector>

// ---- text and style runs ---------------------------------------------------

// Style runs of the text area from `start` up to `end`.
std::vector<StyleRun> getTags(const std::string &start, const std::string &end);

// The note on screen as a document: its text, its style runs over "1.0" to
// "end", the window's picture entries as they stand (a save runs
// keepPictureListUpToDate first), the window's theme's line.
NoteDocument readNoteDocument(const NoteWindow &window);

// The whole text of a note file for the note on screen.
std::string writeNoteText(const NoteWindow &window);

// Adds the runs' tags to the text area, names cleaned of the leading and
// trailing characters "}{/.\", all but the selection's. Throws when an index is not one Tk accepts;
// checks every index before it adds anything.
void applyStyleRuns(const std::vector<StyleRun> &runs);

// ---- pictures ----------------------------------------------------------------

// The number of the next picture to insert, taken now (the window's
// picture counter).
long reservePictureNumber(NoteWindow &window);

// Shrinks the picture file `chosen` into the cache, named by `when`, and
// embeds it at the cursor as "image<number>", adding it to the window's pictures.
// Throws std::runtime_error when the picture cannot be read or cached.
void insertPicture(NoteWindow &window, const std::string &chosen, long number, std::chrono::system_clock::time_point when);

// The picture upkeep before a save: every picture entry of `window` takes the
// current index of the embedded picture of its name, and entries whose
// picture is gone leave the list.
void keepPictureListUpToDate(NoteWindow &window);

// The pictures of a note being opened, loaded as photo images but not yet
// shown. Whatever is not embedded is released again.
class LoadedPictures {
public:
    LoadedPictures() = default;
    LoadedPictures(LoadedPictures &&other) noexcept;
    LoadedPictures &operator=(LoadedPictures &&other) noexcept;
    ~LoadedPictures();

private:
    friend LoadedPictures loadNotePictures(const std::vector<PictureEntry> &entries);
    friend void embedNotePictures(NoteWindow &window, LoadedPictures pictures);
    void release();
    std::vector<PictureEntry> entries_;
    std::vector<std::string> photos_;
};

// Loads every picture of `entries`, checking stems and indices first.
// Throws std::runtime_error naming the first entry whose stem is not in the
// cache or whose index is not line.column; then nothing stays loaded. A
// cached file that is missing or cannot be loaded gets a placeholder
// picture instead, named in one line on stderr. A file named several times
// is decoded once (platform/picture_photos.hpp); pictures beyond the
// note's budget show as placeholders, said in one line, and keep their
// entries.
LoadedPictures loadNotePictures(const std::vector<PictureEntry> &entries);

// Makes the loaded pictures the note's: the window's entries become theirs,
// the earlier note's photo images are released, and each picture is
// embedded at its index, in the order of the indices, into the note's
// text as it was saved (pictures skipped). Nothing else is inserted but
// the line ends of a last line that held only pictures.
void embedNotePictures(NoteWindow &window, LoadedPictures pictures);

