// The picture cache on Windows: names created with CREATE_NEW, holds that
// refuse deletion while a window shows a picture, and the Recycle Bin.
#include "platform/file_hold.hpp"
#include "platform/trash.hpp"
#include "storage/picture_cache.hpp"
#include "tests/windows/windows_tests.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <random>

namespace fs = std::filesystem;

namespace {

class CacheFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("scrivlet-cache-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

}  // namespace

// A name is taken once; the next picture of the same microsecond takes the
// next one. Nothing else is left in the folder.
TEST_F(CacheFolder, NamesAreCreatedExclusively)
{
    const fs::path file = folder_ / "2021_05_01_093015.png";
    std::optional<platform::FileHold> first = platform::createHeldFile(file, "first");
    ASSERT_TRUE(first);
    EXPECT_FALSE(platform::createHeldFile(file, "second"));
    EXPECT_EQ(wintest::readFile(file), "first");

    const auto when = std::chrono::system_clock::now();
    NewCachedPicture one = cacheNewPicture(folder_, when, "one");
    NewCachedPicture two = cacheNewPicture(folder_, when, "two");
    EXPECT_NE(one.stem, two.stem);
    EXPECT_EQ(two.file, cachedPictureFile(folder_, two.stem));
    EXPECT_EQ(wintest::readFile(two.file), "two");
    EXPECT_EQ(wintest::namesIn(folder_).size(), 3u);
}

// While a window holds a picture, nothing deletes it, moves it or recycles
// it; reading it is fine. Let go, it goes to the Recycle Bin.
TEST_F(CacheFolder, AHeldPictureCannotBeRemovedUntilItIsLetGo)
{
    const fs::path file = folder_ / "2021_05_01_093016.png";
    wintest::writeFile(file, "picture");
    std::optional<platform::FileHold> hold = platform::holdFile(file);
    EXPECT_EQ(wintest::readFile(file), "picture");
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_FALSE(MoveFileW(file.c_str(), (folder_ / "moved.png").c_str()));
    std::string why;
    bool ran = false;
    EXPECT_EQ(platform::removeUnlessHeld(file, [&] { ran = true; }), platform::Removal::held);
    EXPECT_FALSE(ran);
    // Even when asked straight, the Recycle Bin cannot take it.
    EXPECT_FALSE(platform::moveToTrash(file, why));
    EXPECT_TRUE(fs::exists(file));

    hold.reset();
    EXPECT_EQ(platform::removeUnlessHeld(file,
                                         [&] {
                                             if (!platform::moveToTrash(file, why)) throw std::runtime_error(why);
                                         }),
              platform::Removal::removed)
        << why;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(platform::removeUnlessHeld(file, [] {}), platform::Removal::gone);
}

// A drive whose files the Recycle Bin does not take (under the wine suite
// D:, on another file system than Wine's Recycle Bin, or the folder
// %SCRIVLET_UNRECYCLED% names): the shell would delete such a file for
// good without a word. Clear Cache leaves it where it was and says so.
TEST(UnrecycledDriveTest, ClearCacheLeavesWhatTheRecycleBinDoesNotTakeAndSaysSo)
{
    const char *named = std::getenv("SCRIVLET_UNRECYCLED");
    const fs::path drive = named && *named ? fs::path(named) : fs::path(L"D:\\");
    ASSERT_TRUE(fs::is_directory(drive)) << drive;
    const std::string tag = std::to_string(std::random_device{}());
    const fs::path cache = drive / ("scrivlet-cache-" + tag);
    const fs::path notes = fs::temp_directory_path() / ("scrivlet-notes-" + tag);
    fs::create_directories(cache);
    fs::create_directories(notes);
    const fs::path file = cache / "2021_05_01_093017.png";
    wintest::writeFile(file, "picture");

    std::string why;
    EXPECT_FALSE(platform::moveToTrash(file, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(wintest::readFile(file), "picture");
    EXPECT_EQ(wintest::namesIn(cache), std::vector<std::string>{"2021_05_01_093017.png"});

    const CacheClearing clearing = clearPictureCache(notes, cache, {});
    EXPECT_EQ(clearing.failure, "");
    EXPECT_EQ(clearing.trashed + clearing.deleted, 0u);
    EXPECT_EQ(clearing.left, 1u);
    EXPECT_EQ(wintest::readFile(file), "picture");
    const std::string said = describeCacheClearing(clearing);
    EXPECT_NE(said.find("1 unused picture stayed in the picture cache: the Recycle Bin could not take it ("),
              std::string::npos)
        << said;

    std::error_code ignored;
    fs::remove_all(cache, ignored);
    fs::remove_all(notes, ignored);
}
