// The photo images of a note's cached pictures, shared: each cached file
// is decoded once, into one photo that every embedding of it shows, and
// held (platform/file_hold.hpp) while that photo lives, so that clearing
// the cache in any window leaves it alone. A photo is deleted, and its
// file let go, when the last user releases it.
#pragma once

#include "platform/file_hold.hpp"

#include <cstddef>
#include <set>
#include <string>

namespace platform {

// What the pictures of one note may take when it is opened, counted in
// pixels from each PNG header before anything is decoded: 64 megapixels,
// 256 MB of decoded picture. A file that several entries name counts once.
inline constexpr long long notePicturePixels = 64'000'000;

class PictureBudget {
public:
    explicit PictureBudget(long long pixels = notePicturePixels) : left_(pixels) {}
    // The pictures that were shown as placeholders for want of budget.
    size_t refused() const { return refused_; }
    const std::string &firstRefused() const { return firstRefused_; }

private:
    friend std::string sharedPicturePhoto(const std::string &, unsigned, PictureBudget *);
    long long left_;
    std::set<std::string> counted_;
    size_t refused_ = 0;
    std::string firstRefused_;
};

// The photo that shows the cached PNG file `file`, counted as one more
// user. A file already shown is shared, not decoded again. Otherwise the
// file is held, then checked: a regular file, a PNG header announcing at
// most `largestSide` pixels a side, and within what `budget` has left
// (unless null). A file that fails a check or cannot be decoded is shown as
// the placeholder, a grey box with a red cross, and named in one line on
// stderr; one refused for want of budget is only counted in `budget`.
std::string sharedPicturePhoto(const std::string &file, unsigned largestSide, PictureBudget *budget);

// The photo of a file just written into the cache, which `hold` holds,
// counted as its first user. Throws std::runtime_error when it cannot be
// loaded; the hold is let go then.
std::string newPicturePhoto(const std::string &file, unsigned largestSide, FileHold hold);

// One user fewer for `photo`; at the last, the photo is deleted and its
// file let go. A photo this registry does not know is deleted outright.
void releasePicturePhoto(const std::string &photo);

// Whether `photo` is the placeholder, shown for a file that is missing or
// cannot be loaded.
bool isPlaceholderPhoto(const std::string &photo);

// The cached files whose photos are loaded now.
size_t loadedPictureFiles();

}  // namespace platform
