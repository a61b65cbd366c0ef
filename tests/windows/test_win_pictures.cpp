// Pictures through the Windows Imaging Component: sizes, EXIF orientation,
// alpha, and the files that are refused. The fixtures come from libvips on
// the Linux side (see WineSession in wine_suite.cpp); the results are read
// back with Tk's own PNG reader, not with WIC.
#include "app/startup.hpp"
#include "platform/image.hpp"
#include "platform/tcl.hpp"
#include "tests/windows/windows_tests.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr int box = 410;

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = -1;  // 2 RGB, 6 RGB with alpha
};

PngHeader pngHeader(const std::string &png)
{
    auto u32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    };
    if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0 || png.compare(12, 4, "IHDR") != 0)
        return {};
    return {u32(16), u32(20), uint8_t(png[25])};
}

class WicPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { createInterpreter("scrivlet_windows_tests"); }
    static void TearDownTestSuite()
    {
        Tcl_DeleteInterp(tk::interp());
        tk::setInterp(nullptr);
    }
    void TearDown() override
    {
        for (const std::string &photo : photos_) tk::call({"image", "delete", photo});
        std::error_code ignored;
        for (const fs::path &file : files_) fs::remove(file, ignored);
    }

    static std::string shrunk(const fs::path &fixture) { return platform::shrunkPicturePng(wintest::fixtures() / fixture, box); }

    // The PNG as Tk reads it.
    std::string photoOf(const std::string &png)
    {
        const fs::path file = fs::temp_directory_path() / ("scrivlet-wic-" + std::to_string(std::random_device{}()) + ".png");
        wintest::writeFile(file, png);
        files_.push_back(file);
        const std::u8string name = file.generic_u8string();
        photos_.push_back(
            tk::call({"image", "create", "photo", "-format", "png", "-file", std::string(name.begin(), name.end())}).str());
        return photos_.back();
    }

    static bool isRed(const std::string &photo, int x, int y)
    {
        auto rgb = tk::call({photo, "get", x, y}).elements();
        return rgb.at(0).toInt() > 150 && rgb.at(1).toInt() < 100 && rgb.at(2).toInt() < 100;
    }
    static bool isBlue(const std::string &photo, int x, int y)
    {
        auto rgb = tk::call({photo, "get", x, y}).elements();
        return rgb.at(2).toInt() > 150 && rgb.at(0).toInt() < 100 && rgb.at(1).toInt() < 100;
    }

    std::vector<std::string> photos_;
    std::vector<fs::path> files_;
};

TEST_F(WicPictureTest, ShrinksToFitTheBoxKeepingItsShapeAndNeverEnlarges)
{
    const struct {
        fs::path fixture;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {"wide.jpg", 410, 205},     // 820 x 410
        {"photo.jpg", 410, 308},    // 1600 x 1200
        {"tall.png", 82, 410},      // 200 x 1000
        {"exact.png", 410, 410},    // 410 x 410
        {"small.png", 300, 200},    // 300 x 200, kept
        {"tiny.jpg", 1, 1},         // 1 x 1, kept
        {"sliver.png", 410, 1},     // 2000 x 3: never less than a pixel
        {u8"\u03a9mega.png", 300, 200},  // a name outside the ANSI code page
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture.string());
        const std::string png = shrunk(c.fixture);
        const PngHeader header = pngHeader(png);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        const std::string photo = photoOf(png);
        EXPECT_EQ(tk::call({"image", "width", photo}).toInt(), c.width);
        EXPECT_EQ(tk::call({"image", "height", photo}).toInt(), c.height);
    }
}

TEST_F(WicPictureTest, TurnsAndFlipsAsTheExifOrientationSays)
{
    // Every fixture is stored 400 x 200, blue with a red square in its
    // stored top-left corner; the orientation says where that corner shows.
    enum Corner { topLeft, topRight, bottomRight, bottomLeft };
    const struct {
        int orientation;
        uint32_t width;
        uint32_t height;
        Corner red;
    } cases[] = {
        {1, 400, 200, topLeft},  {2, 400, 200, topRight}, {3, 400, 200, bottomRight}, {4, 400, 200, bottomLeft},
        {5, 200, 400, topLeft},  {6, 200, 400, topRight}, {7, 200, 400, bottomRight}, {8, 200, 400, bottomLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::string png = shrunk("orientation-" + std::to_string(c.orientation) + ".jpg");
        const PngHeader header = pngHeader(png);
        ASSERT_EQ(header.width, c.width);
        ASSERT_EQ(header.height, c.height);
        const std::string photo = photoOf(png);
        const int w = static_cast<int>(c.width), h = static_cast<int>(c.height);
        const std::pair<int, int> corners[] = {{10, 10}, {w - 11, 10}, {w - 11, h - 11}, {10, h - 11}};
        for (int corner = topLeft; corner <= bottomLeft; ++corner) {
            const auto [x, y] = corners[corner];
            if (corner == c.red)
                EXPECT_TRUE(isRed(photo, x, y)) << "corner " << corner;
            else
                EXPECT_TRUE(isBlue(photo, x, y)) << "corner " << corner;
        }
    }
}

TEST_F(WicPictureTest, KeepsTransparencyAndLeavesItOutOfOpaquePictures)
{
    // alpha.png: 100 x 50 blue, its left half transparent, the next quarter
    // half transparent, the last quarter opaque. Colours stay whole where
    // the picture is half transparent.
    const std::string withAlpha = shrunk("alpha.png");
    EXPECT_EQ(pngHeader(withAlpha).colourType, 6);
    const std::string photo = photoOf(withAlpha);
    EXPECT_TRUE(tk::call({photo, "transparency", "get", 10, 25}).toBool());
    EXPECT_FALSE(tk::call({photo, "transparency", "get", 60, 25}).toBool());
    EXPECT_TRUE(isBlue(photo, 60, 25));
    EXPECT_FALSE(tk::call({photo, "transparency", "get", 90, 25}).toBool());
    EXPECT_TRUE(isBlue(photo, 90, 25));

    EXPECT_EQ(pngHeader(shrunk("wide.jpg")).colourType, 2);
}

TEST_F(WicPictureTest, RefusesBombsByTheirHeaderAndEverythingButJpegAndPng)
{
    const struct {
        const char *fixture;
        const char *cause;
    } cases[] = {
        // Headers alone, with no picture data behind them: a decoder would
        // fail differently, so the size is what refused them.
        {"bomb.png", "30000 x 20000 pixels is too large (the limit is 500 megapixels)"},
        {"bomb.jpg", "25000 x 25000 pixels is too large (the limit is 500 megapixels)"},
        {"limit.png", "25000 x 20000 pixels is too large (the limit is 500 megapixels)"},
        {"under-limit.png", "the PNG file is truncated"},  // passes the size, then is cut short
        {"truncated.jpg", "the JPEG file is truncated"},
        {"truncated.png", "the PNG file is truncated"},
        {"picture.gif.png", "it is not a JPEG or PNG picture"},
        {"picture.bmp.jpg", "it is not a JPEG or PNG picture"},
        {"text.jpeg", "it is not a JPEG or PNG picture"},
        {"empty.png", "it is not a JPEG or PNG picture"},
    };
    for (const auto &c : cases) {
        const std::string file = (wintest::fixtures() / c.fixture).string();
        try {
            shrunk(c.fixture);
            ADD_FAILURE() << c.fixture << " was taken";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), "cannot use picture " + file + ": " + c.cause);
        }
    }
}

TEST_F(WicPictureTest, AMissingFileIsNamedWithTheSystemsReason)
{
    const fs::path missing = wintest::fixtures() / "missing.png";
    try {
        platform::shrunkPicturePng(missing, box);
        ADD_FAILURE() << "a missing file was taken";
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        const std::string prefix = "cannot use picture " + missing.string() + ": ";
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        EXPECT_GT(message.size(), prefix.size()) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

}  // namespace
