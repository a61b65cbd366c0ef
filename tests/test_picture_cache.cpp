// The picture cache shared by every note window: names no two windows can
// both take, and clearing that leaves every open window's pictures alone.
#include "app/buttons.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "platform/file_hold.hpp"
#include "platform/tcl.hpp"
#include "storage/picture_cache.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/picture_files.hpp"
#include "tests/support/program.hpp"

#include <sys/wait.h>
#include <tk.h>
#include <unistd.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ScratchFolder {
public:
    ScratchFolder() : path(fs::temp_directory_path() / ("scrivlet-cache-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

}  // namespace

// Each name is taken at most once, with the whole file: processes caching
// pictures at the very same microsecond take the following ones in turn.
TEST(CacheNames, ProcessesCachingAtTheSameMicrosecondEachKeepTheirOwn)
{
    ScratchFolder cache;
    const auto when = std::chrono::system_clock::from_time_t(1'620'000'000);
    constexpr int processes = 4, picturesEach = 25;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char byte;
            close(go[1]);
            if (read(go[0], &byte, 1) < 0) _exit(2);  // the end of the pipe: go
            try {
                for (int i = 0; i < picturesEach; ++i) {
                    // Let go at once: the name stays taken by the file.
                    cacheNewPicture(cache.path.string(), when,
                                    "picture " + std::to_string(p) + "." + std::to_string(i) + std::string(4096, 'x'));
                }
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);  // all start together
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> names = namesIn(cache.path);
    ASSERT_EQ(names.size(), static_cast<size_t>(processes * picturesEach));
    std::set<std::string> contents;
    for (const std::string &name : names) {
        EXPECT_TRUE(isCachedPictureName(name)) << name;
        const std::string bytes = readBytes(cache.path / name);
        EXPECT_TRUE(bytes.starts_with("picture ") && bytes.ends_with(std::string(4096, 'x'))) << name;
        contents.insert(bytes);
    }
    EXPECT_EQ(contents.size(), names.size());  // nothing written over
    EXPECT_EQ(names.front(), pictureTimeStamp(when) + ".png");
}

// The next free name is the next microsecond, and a new file is held as
// soon as it has its name.
TEST(CacheNames, ATakenNameGivesTheNextMicrosecondAndTheNewFileIsHeld)
{
    ScratchFolder cache;
    const auto when = std::chrono::system_clock::from_time_t(1'620'000'000);
    const std::string first = pictureTimeStamp(when);
    writeBytes(cache.path / (first + ".png"), "someone else's");
    NewCachedPicture picture = cacheNewPicture(cache.path.string(), when, "mine");
    // Notes name it relative to the program directory, wherever the cache is.
    EXPECT_EQ(picture.stem, "./res/cache_images_/" + pictureTimeStamp(when + 1us));
    EXPECT_EQ(picture.file, cache.path / (pictureTimeStamp(when + 1us) + ".png"));
    EXPECT_EQ(cachedPictureFile(cache.path, picture.stem), picture.file);
    EXPECT_EQ(readBytes(cache.path / (first + ".png")), "someone else's");
    EXPECT_EQ(readBytes(picture.file), "mine");
    const auto noRemoval = [] {};
    EXPECT_EQ(platform::removeUnlessHeld(picture.file, noRemoval), platform::Removal::held);
    picture.hold = platform::FileHold();
    EXPECT_EQ(platform::removeUnlessHeld(picture.file, noRemoval), platform::Removal::removed);
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(namesIn(cache.path).size(), 2u);
}

// The one message after clearing: how many went, where, and what stayed.
TEST(CacheClearingMessage, SaysHowManyPicturesWentAndWhere)
{
    struct Case {
        CacheClearing clearing;
        const char *said;
    };
    const Case cases[] = {
        {{0, 0, 0, "the trash", "", ""}, "The picture cache holds no unused pictures; nothing was removed."},
        {{1, 0, 0, "the trash", "", ""}, "Moved 1 unused picture from the picture cache to the trash."},
        {{3, 0, 2, "the Recycle Bin", "", ""},
         "Moved 3 unused pictures from the picture cache to the Recycle Bin. 2 pictures that open notes show stayed."},
        {{0, 2, 0, "the trash", "no trash here", ""},
         "Deleted 2 unused pictures from the picture cache: the trash could not take them (no trash here)."},
        {{2, 1, 1, "the trash", "too large", ""},
         "Removed 3 unused pictures from the picture cache: 2 went to the trash, 1 was deleted, as the trash could "
         "not take them (too large). 1 picture that open notes show stayed."},
        {{1, 0, 0, "the trash", "", "cannot delete ./x.png: Permission denied"},
         "Moved 1 unused picture from the picture cache to the trash. Then it stopped: cannot delete ./x.png: "
         "Permission denied."},
        {{2, 0, 0, "the Recycle Bin", "not from this drive", "", 1},
         "Moved 2 unused pictures from the picture cache to the Recycle Bin. 1 unused picture stayed in the "
         "picture cache: the Recycle Bin could not take it (not from this drive)."},
        {{0, 0, 1, "the Recycle Bin", "not from this drive", "", 3},
         "Removed no pictures from the picture cache. 3 unused pictures stayed in the picture cache: the Recycle Bin "
         "could not take them (not from this drive). 1 picture that open notes show stayed."},
        {{0, 0, 0, "the trash", "", "cannot delete ./x.png: Permission denied"},
         "Removed no pictures from the picture cache. Then it stopped: cannot delete ./x.png: Permission denied."},
    };
    for (const Case &c : cases) EXPECT_EQ(describeCacheClearing(c.clearing), c.said);
}

// ---- the real program: two note windows on one cache ----------------------------

namespace {


// The visible windows titled exactly `title`.
std::vector<std::string> windowsTitled(const std::string &title)
{
    std::istringstream ids(
        shell("xdotool search --onlyvisible --name " + shellQuote("^" + title + "$") + " 2>/dev/null"));
    std::vector<std::string> found;
    for (std::string id; ids >> id;) found.push_back(id);
    return found;
}

// Types `text` into the dialog `dialog`, without Return.
void typeInto(const std::string &dialog, const std::string &text)
{
    shell("xdotool windowactivate --sync " + dialog + " 2>/dev/null");
    shell("xdotool type --delay 5 " + shellQuote(text));
}

// Answers the message box titled " " with Return.
bool dismissMessageBox()
{
    std::vector<std::string> boxes;
    if (!waitUntil([&] { return !(boxes = windowsTitled(" ")).empty(); }, 15s)) return false;
    shell("xdotool windowactivate --sync " + boxes.front() + " 2>/dev/null");
    shell("xdotool key Return");
    return waitUntil([&] { return windowsTitled(" ").empty(); });
}

std::vector<std::string> cachedPictures(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const std::string &name : namesIn(dir / "res" / "cache_images_"))
        if (isCachedPictureName(name)) names.push_back(name);
    return names;
}

}  // namespace

// Two note windows insert a picture at the same moment: both pictures are
// cached, each under a name of its own. Then "Clear Cache" in a third
// window leaves both (neither note is saved anywhere: only the windows
// hold them), while a picture no one uses goes to the trash.
TEST(CacheWindows, PicturesOfOpenWindowsSurviveClearCacheInAnother)
{
    picture_files::startVips();
    const fs::path dir = copyProgramDirectory();
    const fs::path data = dir / "data";
    const std::vector<std::string> environment{"XDG_DATA_HOME=" + data.string()};
    picture_files::pattern(120, 80).pngsave((dir / "first.png").c_str());
    picture_files::pattern(80, 120).pngsave((dir / "second.png").c_str());
    const std::string unused = "2021_05_03_111111.png";
    picture_files::pattern(20, 20).pngsave((dir / "res" / "cache_images_" / unused).c_str());
    {
        Program first({}, environment, dir), second({}, environment, dir);
        const std::string firstWindow = first.window(), secondWindow = second.window();
        ASSERT_FALSE(firstWindow.empty()) << first.errors();
        ASSERT_FALSE(secondWindow.empty()) << second.errors();
        // Both dialogs up, both answered together.
        clickIn(firstWindow, widgets::photoInsert);
        ASSERT_TRUE(waitUntil([&] { return windowsTitled("Choose an Image:").size() == 1; }));
        const std::string firstDialog = windowsTitled("Choose an Image:").front();
        clickIn(secondWindow, widgets::photoInsert);
        std::string secondDialog;
        ASSERT_TRUE(waitUntil([&] {
            for (const std::string &id : windowsTitled("Choose an Image:"))
                if (id != firstDialog) secondDialog = id;
            return !secondDialog.empty();
        }));
        typeInto(firstDialog, (dir / "first.png").string());
        typeInto(secondDialog, (dir / "second.png").string());
        shell("xdotool windowactivate --sync " + firstDialog + " key Return windowactivate --sync " + secondDialog +
              " key Return 2>/dev/null");
        ASSERT_TRUE(waitUntil([&] { return cachedPictures(dir).size() == 3; }))
            << first.errors() << second.errors();

        Program third({}, environment, dir);
        const std::string thirdWindow = third.window();
        ASSERT_FALSE(thirdWindow.empty()) << third.errors();
        ASSERT_TRUE(clearCacheFromMenu(thirdWindow));
        ASSERT_TRUE(dismissMessageBox()) << third.errors();
        EXPECT_EQ(cachedPictures(dir).size(), 2u) << third.errors();
        EXPECT_EQ(namesIn(data / "Trash" / "files"), std::vector<std::string>{unused});
        EXPECT_TRUE(fs::exists(data / "Trash" / "info" / (unused + ".trashinfo")));
        // The pictures are each window's own: one of each size.
        std::set<std::pair<int, int>> sizes;
        for (const std::string &name : cachedPictures(dir)) {
            const vips::VImage cached = vips::VImage::new_from_file((dir / "res" / "cache_images_" / name).c_str());
            sizes.insert({cached.width(), cached.height()});
        }
        EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{120, 80}, {80, 120}}));
        EXPECT_EQ(first.errors() + second.errors() + third.errors(), "");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// Where no trash can take a picture (here the data folder cannot be made),
// Clear Cache deletes it, as it did before there was a trash, and still
// says what it did.
TEST(CacheWindows, WithoutATrashUnusedPicturesAreDeleted)
{
    picture_files::startVips();
    const fs::path dir = copyProgramDirectory();
    const std::string unused = "2021_05_03_111111.png", named = "2021_05_03_111112.png";
    picture_files::pattern(20, 20).pngsave((dir / "res" / "cache_images_" / unused).c_str());
    picture_files::pattern(20, 20).pngsave((dir / "res" / "cache_images_" / named).c_str());
    writeBytes(dir / "notes" / "n.scrvlt", "<content>\nx\n\n</content>\n\n<images>\n[['./res/cache_images_/" +
                                               named.substr(0, named.size() - 4) + "', '1.0', 'image1']]\n</images>");
    {
        Program program({}, {"XDG_DATA_HOME=/dev/null/data", "HOME=/dev/null"}, dir);
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.errors();
        ASSERT_TRUE(clearCacheFromMenu(window));
        ASSERT_TRUE(dismissMessageBox()) << program.errors();
        EXPECT_EQ(cachedPictures(dir), std::vector<std::string>{named});
        EXPECT_EQ(program.errors(), "");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// A window keeps a descriptor open for each picture file it holds. Past
// its share of the process's descriptor limit it shows further pictures
// without holding them (and says so once), instead of running out of
// descriptors: every picture is shown, and the note can still be saved.
TEST(CacheWindows, ANoteWithMorePicturesThanDescriptorsShowsThemAllAndIsSaved)
{
    picture_files::startVips();
    const fs::path dir = copyProgramDirectory();
    constexpr int pictures = 80, descriptors = 64;
    std::string text = "pictures\n", entries;
    for (int i = 0; i < pictures; ++i) {
        const std::string stem = "2021_05_03_" + std::to_string(100000 + i);
        picture_files::pattern(4 + i % 7, 4).pngsave((dir / "res" / "cache_images_" / (stem + ".png")).c_str());
        text += "\n";
        entries += std::string(i ? ", " : "") + "['./res/cache_images_/" + stem + "', '" + std::to_string(i + 2) +
                   ".0', 'image" + std::to_string(i + 1) + "']";
    }
    const fs::path note = dir / "notes" / "many.scrvlt";
    const auto written = [&](const std::string &first) {
        return "<content>\n" + first + text.substr(text.find('\n')) + "\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n"
               "</style>\n\n<images>\n[" + entries + "]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
    };
    writeBytes(note, written("pictures"));
    {
        Program program({"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptors) + " && exec \"$0\" \"$@\"",
                         (dir / "scrivlet").string(), note.string()},
                        dir, {});
        ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
        shell("xdotool key ctrl+Home");
        shell("xdotool type --delay 20 'more '");
        EXPECT_TRUE(waitUntil([&] { return readBytes(note) == written("more pictures"); }, 10s))
            << readBytes(note).substr(0, 200) << program.errors();
        std::istringstream lines(program.errors());
        std::vector<std::string> reported;
        for (std::string line; std::getline(lines, line);) reported.push_back(line);
        ASSERT_EQ(reported.size(), 1u) << program.errors();
        EXPECT_NE(reported[0].find("shown without holding their files"), std::string::npos) << reported[0];
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}
