// What the first bytes of a picture file say, read before any decoder sees
// the file: the JPEG and PNG signatures, and a PNG's size and interlacing
// from its IHDR chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Enough of a file's start for both signatures and a PNG's IHDR chunk.
inline constexpr size_t pictureHeaderBytes = 29;

inline bool hasJpegSignature(std::string_view start)
{
    return start.substr(0, 3) == std::string_view("\xff\xd8\xff", 3);
}

inline bool hasPngSignature(std::string_view start)
{
    return start.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false;
};

// The header of a PNG file from its first pictureHeaderBytes bytes: the
// signature, then IHDR as the first chunk (length 13), whose width, height
// and interlace method it reports. nullopt when the bytes are not that.
inline std::optional<PngHeader> readPngHeader(std::string_view start)
{
    if (start.size() < pictureHeaderBytes || !hasPngSignature(start)) return std::nullopt;
    auto number = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(start[at])) << 24 |
               static_cast<uint32_t>(static_cast<unsigned char>(start[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(start[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(start[at + 3]));
    };
    if (number(8) != 13 || start.substr(12, 4) != "IHDR") return std::nullopt;
    return PngHeader{number(16), number(20), start[28] != 0};
}

}  // namespace platform
