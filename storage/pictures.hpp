// The picture cache on disk as a note sees it: shrinking an inserted
// picture into the cache under a name of its own, and checking what a note
// names in it. Naming and clearing the cache are
// storage/picture_cache.hpp's; the text area's side of pictures is the
// adapter's (app/text_area.hpp).
#pragma once

#include "note/picture_entry.hpp"
#include "storage/picture_cache.hpp"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Inserted pictures are shrunk to fit a square of this many pixels.
inline constexpr int pictureBox = 410;
// A cached picture whose header announces more pixels than this on a side
// is not loaded, and counts as missing: the program caches at most
// pictureBox, the margin is for other versions of it, and Tk decodes a
// photo whole (a 110 KB file can announce 30000 x 30000, 3.6 GB).
inline constexpr unsigned largestCachedPicture = 4096;

// The picture file `chosen` shrunk to fit pictureBox and written into the
// cache folder `cacheFolder` under the time stamp of `when`, or the next free microsecond,
// claimed with the complete file and held from then on. Throws
// std::runtime_error when it cannot be read or written.
NewCachedPicture cacheInsertedPicture(const std::filesystem::path &cacheFolder, const std::string &chosen,
                                      std::chrono::system_clock::time_point when);

// True for a text index "line.column".
bool isLineColumnIndex(const std::string &index);
