// Test support: pictures made on the spot, with libvips or byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <vips/vips8>

#include <cstdint>
#include <string>

namespace picture_files {

inline void startVips()
{
    static const bool started = VIPS_INIT("scrivlet-tests") == 0;
    ASSERT_TRUE(started) << vips_error_buffer();
}

// A picture with some detail in it, so that JPEG data is not trivially small.
inline vips::VImage pattern(int width, int height)
{
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage x = xy.extract_band(0), y = xy.extract_band(1);
    return ((x * 7 + y * 3) % 256).bandjoin({(x * 2 + y) % 256, (y * 5) % 256}).cast(VIPS_FORMAT_UCHAR);
}

inline uint32_t crc32(const std::string &bytes)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string bigEndian(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::string pngChunk(const std::string &type, const std::string &data)
{
    return bigEndian(static_cast<uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG whose header announces width x height grey pixels, with a single
// empty row of data: a few dozen bytes that ask a decoder for everything.
inline std::string pngWithHeader(uint32_t width, uint32_t height, bool interlaced = false)
{
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x00\x00\x00", 4) +
                               std::string(1, interlaced ? '\x01' : '\x00');
    // zlib stream of one byte (filter 0), stored block.
    const std::string data("\x78\x01\x01\x01\x00\xfe\xff\x00\x00\x01\x00\x01", 12);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", data) + pngChunk("IEND", "");
}

}  // namespace picture_files
