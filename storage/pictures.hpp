// The picture cache on disk: naming cached pictures, shrinking inserted
// ones into it, checking what is read from it, and clearing it. The text
// area's side of pictures is the adapter's (app/text_area.hpp).
#pragma once

#include "note/picture_entry.hpp"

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

// The picture file `chosen` shrunk to fit pictureBox, written into the
// cache under a name made from `when` (the next free one); returns its
// path stem. Throws std::runtime_error when it cannot be read or written.
std::string cacheInsertedPicture(const std::string &chosen, std::chrono::system_clock::time_point when);

// Only a regular file with a PNG header no larger than a cached picture may
// be passes; throws std::runtime_error naming the file otherwise.
void checkCachedPicture(const std::string &file);

// True for a text index "line.column".
bool isLineColumnIndex(const std::string &index);

// Deletes the cached pictures that neither a note in the notes folder nor
// the note on screen (`onScreen`, its picture list) names. Reads every note
// before deleting anything.
void clearCache(const std::vector<PictureEntry> &onScreen);
