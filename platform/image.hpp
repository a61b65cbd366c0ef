// The picture library: reads a JPEG or PNG file, shrinks it to fit a box
// and encodes it as PNG. libvips on Linux (modules/pictures/), WIC on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Pictures whose header announces this many pixels or more are refused
// before a single pixel is decoded: no camera makes them, decompression
// bombs do.
inline constexpr long long pictureRefusedFromPixels = 500'000'000;

// An interlaced PNG cannot be shrunk while it is read: it is decoded whole
// first. Above this many pixels (8 megapixels, 2896 x 2896) one is
// refused: at the limit the worst kind (16-bit RGBA) takes 0.7 s and 90 MB
// on a busy two-core machine, twice the limit 1.9 s and 150 MB
// (bench_picture_limits).
inline constexpr long long interlacedPngRefusedFromPixels = 8'388'608;

// The picture in `file` as PNG bytes, shrunk to fit within `box` x `box`
// pixels with its aspect ratio kept; a picture that already fits keeps its
// size. EXIF orientation is honoured. Only JPEG and PNG are read, chosen
// by the file's first bytes whatever its name says, and only from a
// regular file; a truncated file is an error. Throws
// std::runtime_error with a message naming the file and the cause.
std::string shrunkPicturePng(const std::filesystem::path &file, int box);

}  // namespace platform
