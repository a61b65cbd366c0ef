// Picture fixtures for the Windows build's picture tests, made with libvips
// (a decoder and encoder other than the one under test), and files that
// only pretend to be pictures, made byte by byte.
#include "tests/support/program.hpp"
#include "tests/windows/wine_session.hpp"

#include <vips/vips8>

#include <cstdint>
#include <stdexcept>

namespace fs = std::filesystem;
using vips::VImage;

namespace winesuite {
namespace {

// black() supplies just the size; new_from_image() spreads one value per band over it, so three
// values make a three-band image. The cast brings it to 8 bits a band, and the copy labels it sRGB
// for the savers.
VImage solid(int width, int height, std::vector<double> colour)
{
    return VImage::black(width, height).new_from_image(colour).cast(VIPS_FORMAT_UCHAR).copy(
        VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void save(VImage image, const fs::path &file)
{
    if (file.extension() == ".jpg")
        image.jpegsave(file.c_str(), VImage::option()->set("Q", 95));
    else
        image.pngsave(file.c_str());
}

// The checksum that PNG chunks carry, worked out bit by bit. 0u - (crc & 1u) is all ones when the
// low bit is set and zero otherwise, so the constant is mixed in without a branch.
uint32_t crc32(const std::string &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Bytes above the asked width are dropped. bigEndian(17, 2) shifts by 8 and then by 0, giving 0x00
// 0x11.
std::string bigEndian(uint32_t value, int bytes)
{
    std::string text;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) text += static_cast<char>((value >> shift) & 0xFF);
    return text;
}

// The length counts the data alone, while the checksum covers type and data.
std::string pngChunk(const std::string &type, const std::string &data)
{
    return bigEndian(static_cast<uint32_t>(data.size()), 4) + type + data + bigEndian(crc32(type + data), 4);
}

// A PNG that announces its size and holds no pixels.
std::string pngHeaderOnly(uint32_t width, uint32_t height, bool withEnd)
{
    // The explicit length keeps the NUL bytes, at which a plain literal would end. With width and
    // height they make the 13 bytes of an IHDR chunk.
    const std::string header = bigEndian(width, 4) + bigEndian(height, 4) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + (withEnd ? pngChunk("IEND", "") : "");
}

// A JPEG frame header announcing its size, an empty scan, and the end.
std::string jpegHeaderOnly(uint32_t width, uint32_t height)
{
    // 17 is the segment's length, its own two bytes included: 2 + 1 + 2 + 2 + 10. JPEG puts the
    // height before the width, and both must fit in 16 bits.
    std::string frame = std::string("\xFF\xC0", 2) + bigEndian(17, 2) + "\x08" + bigEndian(height, 2) +
                        bigEndian(width, 2) + std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    std::string scan = std::string("\xFF\xDA", 2) + bigEndian(12, 2) +
                       std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
    return std::string("\xFF\xD8", 2) + frame + scan + std::string("\x00\x00\xFF\xD9", 4);
}

}  // namespace

// The folder must exist already. photo.jpg and exact.png have to be saved before the truncated
// copies are cut from them.
void writePictureFixtures(const fs::path &folder)
{
    if (VIPS_INIT("wine_suite") != 0) throw std::runtime_error("cannot start libvips");
    const std::vector<double> red{200, 30, 30}, blue{30, 30, 200};
    save(solid(820, 410, red), folder / "wide.jpg");
    save(solid(1600, 1200, blue), folder / "photo.jpg");
    save(solid(200, 1000, red), folder / "tall.png");
    save(solid(410, 410, red), folder / "exact.png");
    save(solid(300, 200, blue), folder / "small.png");
    save(solid(300, 200, blue), folder / "\u03a9mega.png");
    save(solid(1, 1, red), folder / "tiny.jpg");
    save(solid(2000, 3, red), folder / "sliver.png");

    // Blue, transparent on the left half, half transparent on the next
    // quarter, opaque on the last.
    const VImage x = VImage::xyz(100, 50)[0];
    // Column 49 gets 0, column 50 gets 128 and column 75 gets 255. The cast gives alpha the 8-bit
    // format of the colour bands it is joined to.
    const VImage alpha =
        (x >= 75).ifthenelse(std::vector<double>{255}, (x >= 50).ifthenelse(std::vector<double>{128},
                                                                            std::vector<double>{0}))
            .cast(VIPS_FORMAT_UCHAR);
    save(solid(100, 50, blue).bandjoin(alpha), folder / "alpha.png");

    // Stored 400 x 200, blue with a red square in the stored top-left corner.
    const VImage marked = solid(400, 200, blue).insert(solid(60, 60, red), 0, 0);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const fs::path file = folder / ("orientation-" + std::to_string(orientation) + ".jpg");
        // set() changes metadata in place, so each round tags a copy and leaves the shared image
        // alone.
        VImage tagged = marked.copy();
        tagged.set("orientation", orientation);
        save(tagged, file);
        // Without the tag the eight pictures would be alike, and tests of turning would prove
        // nothing.
        if (VImage::new_from_file(file.c_str()).get_int("orientation") != orientation)
            throw std::runtime_error("libvips wrote no orientation into " + file.string());
    }

    // Announces 600,000,000 pixels in 45 bytes: 8 of signature, 25 of IHDR, 12 of IEND.
    writeBytes(folder / "bomb.png", pngHeaderOnly(30000, 20000, true));
    // Exactly 500,000,000 pixels; under-limit.png, one column narrower, announces 499,980,000.
    writeBytes(folder / "limit.png", pngHeaderOnly(25000, 20000, true));
    writeBytes(folder / "under-limit.png", pngHeaderOnly(24999, 20000, false));
    writeBytes(folder / "bomb.jpg", jpegHeaderOnly(25000, 25000));
    const std::string photo = readBytes(folder / "photo.jpg");
    writeBytes(folder / "truncated.jpg", photo.substr(0, photo.size() / 2));
    const std::string exact = readBytes(folder / "exact.png");
    writeBytes(folder / "truncated.png", exact.substr(0, exact.size() / 2));
    writeBytes(folder / "picture.gif.png", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
    writeBytes(folder / "picture.bmp.jpg", std::string("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00", 12));
    writeBytes(folder / "text.jpeg", "hello\n");
    writeBytes(folder / "empty.png", "");
}

}  // namespace winesuite
