// Pictures in a note: caching and embedding inserted ones, keeping the picture list in step
// with the text area, embedding them again when a note is opened, and
// clearing the picture cache.
#pragma once

#include "note/state.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Folders, relative to the working directory, which is the program's
// directory. This is the one spelling of the notes folder.
inline constexpr const char *pictureCacheFolder = "./res/cache_images_";
inline constexpr const char *notesFolder = "./notes";
// Inserted pictures are shrunk to fit a square of this many pixels.
inline constexpr int pictureBox = 410;
// A cached picture whose header announces more pixels than this on a side
// is not loaded, and counts as missing: the program caches at most
// pictureBox, the margin is for other versions of it, and Tk decodes a
// photo whole (a 110 KB file can announce 30000 x 30000, 3.6 GB).
inline constexpr unsigned largestCachedPicture = 4096;

// The cache name of a picture inserted at `when`, local time:
// "2021_05_01_093015123456", without the microseconds when they are 0.
std::string pictureTimeStamp(std::chrono::system_clock::time_point when);

// True for a path stem that names a file directly inside the picture
// cache: "./res/cache_images_/NAME" with no folder, "..", drive or control
// character in NAME. Only such stems are ever read.
bool isCachedPictureStem(std::string_view stem);

// The number of the next picture to insert, taken now (`imgNumberName`).
long reservePictureNumber();

// Shrinks the picture file `chosen` into the cache, named by `when`, and
// embeds it at the cursor as "image<number>", adding it to `images`.
// Throws std::runtime_error when the picture cannot be read or cached.
void insertPicture(const std::string &chosen, long number, std::chrono::system_clock::time_point when);

// The picture upkeep before a save: every entry of `images` takes the
// current index of the embedded picture of its name, and entries whose
// picture is gone leave the list.
void keepPictureListUpToDate();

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
    friend void embedNotePictures(LoadedPictures pictures);
    void release();
    std::vector<PictureEntry> entries_;
    std::vector<std::string> photos_;
};

// Loads every picture of `entries`, checking stems and indices first.
// Throws std::runtime_error naming the first entry whose stem is not in the
// cache or whose index is not line.column; then nothing stays loaded. A
// cached file that is missing or cannot be loaded gets a placeholder
// picture instead, named in one line on stderr.
LoadedPictures loadNotePictures(const std::vector<PictureEntry> &entries);

// Makes the loaded pictures the note's: `images` becomes their entries,
// the earlier note's photo images are released, and each picture is
// embedded at its index, in the order of the indices, into the note's
// text as it was saved (pictures skipped). Nothing else is inserted but
// the line ends of a last line that held only pictures.
void embedNotePictures(LoadedPictures pictures);

// Deletes the cached pictures that neither a note in the notes folder nor
// the note on screen (`images`) names. Reads every note before deleting
// anything.
void clearCache();
