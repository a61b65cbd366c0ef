// Files dropped on a note window: pictures go in at the drop point, a note
// file opens in its own window, anything else is refused. The real program
// on a real X server with openbox; the drag source is a real GTK program
// (tests/support/drag_source.py) dragged by the pointer through xdotool.
#include "note/widgets.hpp"
#include "platform/file_drop.hpp"
#include "platform/tcl.hpp"
#include "storage/note_file.hpp"
#include "storage/picture_cache.hpp"
#include "tests/support/desktop.hpp"
#include "tests/support/drag_source.hpp"
#include "tests/support/picture_files.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ---- the uri list ----------------------------------------------------------

TEST(UriList, OnlyLocalFilesAreTakenDecoded)
{
    struct Case {
        const char *list;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"file:///home/a/b.png\r\n", {"/home/a/b.png"}},
        {"file://localhost/tmp/x.jpg\r\nfile:///tmp/y.jpg", {"/tmp/x.jpg", "/tmp/y.jpg"}},
        {"FILE://LocalHost/tmp/z", {"/tmp/z"}},
        {"file:/tmp/short%20form.png\n", {"/tmp/short form.png"}},
        {"# a comment\r\nfile:///tmp/%C3%A9t%C3%A9%25.png\r\n\r\n", {"/tmp/\xC3\xA9t\xC3\xA9%.png"}},
        {"file:///tmp/semi;colon$(rm%20-rf)%5Bx%5D.png", {"/tmp/semi;colon$(rm -rf)[x].png"}},
        // Another machine, another scheme, or no file name at all.
        {"file://otherhost/tmp/a.png\r\nhttp://example.invalid/b.png\r\nsmb://host/c.png", {}},
        {"file:///tmp/nul%00.png\r\nfile:///tmp/bad%ZZ.png\r\nfile:///tmp/cut%4", {}},
        {"file:///tmp/latin%E9.png\r\nfile://\r\nfile:relative.png\r\nfile:///tmp/a.png?x=1", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(platform::filesOfUriList(c.list), c.files);
    }
}

// ---- the real program, a real drag -------------------------------------------

std::string noteBytes(const std::string &content) { return "<content>\n" + content + "\n\n</content>\n\n"; }

// The place of the text index `index` in a note window holding `text`,
// from the window's top-left corner: its first pixel column, half-way down
// its line. Measured on a note window built in-process: the real program
// lays out the same.
std::pair<int, int> placeOfIndex(const std::string &text, const std::string &index)
{
    std::pair<int, int> place;
    measureNoteWindow([&] {
        tk::call({widgets::notes, "insert", "1.0", text});
        tk::evalConstant("update");
        const std::vector<tk::Obj> box = tk::call({widgets::notes, "bbox", index}).elements();
        auto root = [](const char *what, const char *path) { return tk::call({"winfo", what, path}).toInt(); };
        place = {static_cast<int>(root("rootx", widgets::notes) - root("rootx", widgets::window) + box[0].toInt() + 1),
                 static_cast<int>(root("rooty", widgets::notes) - root("rooty", widgets::window) + box[1].toInt() +
                                  box[3].toInt() / 2)};
    });
    return place;
}

std::vector<std::string> cachedPictures(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir / "res" / "cache_images_"))
        if (isCachedPictureName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> visibleNoteWindows()
{
    std::istringstream ids(shell("xdotool search --all --onlyvisible --name '^Scrivlet$' 2>/dev/null"));
    std::vector<std::string> found;
    for (std::string id; ids >> id;) found.push_back(id);
    return found;
}

// The note file a note window tells the others it shows; empty if none.
std::string noteFileOf(const std::string &window)
{
    const std::string line = shell("xprop -id " + window + " _SCRIVLET_NOTE_FILE 2>/dev/null");
    const auto quote = line.find('"');
    if (quote == std::string::npos) return {};
    return line.substr(quote + 1, line.rfind('"') - quote - 1);
}

class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picture_files::startVips();
        dir_ = copyProgramDirectory();
        inputs_ = dir_ / "inputs";
        fs::create_directories(inputs_);
        note_ = dir_ / "notes" / "target.scrvlt";
        writeBytes(note_, noteBytes(text_));
        program_ = std::make_unique<Program>(std::vector<std::string>{note_.string()}, std::vector<std::string>{}, dir_);
        window_ = program_->window();
        ASSERT_FALSE(window_.empty()) << program_->errors();
        ASSERT_TRUE(dismissMessage(*program_));
    }
    void TearDown() override
    {
        program_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    const std::string text_ = "line one\nline two\nline three";
    fs::path dir_, inputs_, note_;
    std::unique_ptr<Program> program_;
    std::string window_;
};

}  // namespace

TEST_F(FileDropTest, DroppedPicturesGoInAtTheDropPointInTheirOrderAndAreSaved)
{
    // Of the two names, one has what a URI must escape.
    picture_files::pattern(120, 80).pngsave((inputs_ / "first picture.png").c_str());
    picture_files::pattern(800, 1600).jpegsave((inputs_ / "second#%.JPG").c_str());
    const auto [x, y] = placeOfIndex(text_, "2.4");
    DragSource source(inputs_, {inputs_ / "first picture.png", inputs_ / "second#%.JPG"});
    ASSERT_TRUE(source.ready()) << source.output();

    EXPECT_EQ(source.dragTo(window_, x, y, true), "dropped") << source.output() << program_->errors();

    // Autosaved: both pictures at the drop point, the first one first.
    ReadNote saved;
    ASSERT_TRUE(waitUntil([&] {
        try {
            saved = readNote(note_.string());
        } catch (const std::exception &) {
            return false;
        }
        return saved.file.document.pictures.size() == 2;
    })) << readBytes(note_) << program_->errors();
    const auto &pictures = saved.file.document.pictures;
    EXPECT_EQ(pictures[0].index, "2.4");
    EXPECT_EQ(pictures[1].index, "2.5");
    EXPECT_EQ(saved.file.document.text, text_);
    // Each shrunk into the cache under a name of its own.
    const std::vector<std::string> cached = cachedPictures(dir_);
    ASSERT_EQ(cached.size(), 2u);
    std::vector<std::pair<int, int>> sizes;
    for (const PictureEntry &entry : pictures) {
        const vips::VImage picture = vips::VImage::new_from_file((dir_ / (entry.stem + ".png")).c_str());
        sizes.push_back({picture.width(), picture.height()});
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{120, 80}, {205, 410}}));
    EXPECT_EQ(program_->errors(), "");
}

TEST_F(FileDropTest, ADroppedNoteOpensInItsOwnWindowOrBringsItsWindowForward)
{
    const fs::path other = dir_ / "notes" / "other.scrvlt";
    writeBytes(other, noteBytes("the other note"));
    const auto [x, y] = placeOfIndex(text_, "1.2");
    std::string opened;
    {
        DragSource source(inputs_, {other});
        ASSERT_TRUE(source.ready()) << source.output();
        EXPECT_EQ(source.dragTo(window_, x, y, true), "dropped") << source.output() << program_->errors();
    }
    ASSERT_TRUE(waitUntil([&] {
        for (const std::string &id : visibleNoteWindows())
            if (id != window_ && noteFileOf(id) == fs::canonical(other).string()) opened = id;
        return !opened.empty();
    })) << program_->errors();
    const pid_t openedPid = std::atoi(shell("xdotool getwindowpid " + opened).c_str());
    ASSERT_GT(openedPid, 0);
    EXPECT_TRUE(dismissMessage(*program_));
    // This window still shows its own note, unchanged.
    EXPECT_EQ(noteFileOf(window_), fs::canonical(note_).string());

    // Dropped again: the window that shows it comes forward, no other opens.
    shell("xdotool windowactivate --sync " + window_ + " 2>/dev/null");
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(window_); }));
    DragSource again(inputs_, {other});
    ASSERT_TRUE(again.ready()) << again.output();
    EXPECT_EQ(again.dragTo(window_, x, y, true), "dropped") << again.output();
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(opened); }));
    EXPECT_EQ(visibleNoteWindows().size(), 2u);
    kill(openedPid, SIGKILL);
    EXPECT_EQ(readBytes(note_), noteBytes(text_));
    EXPECT_EQ(program_->errors(), "");
}

TEST_F(FileDropTest, OtherFilesAreRefusedAndTheNoteStaysAsItWas)
{
    struct Case {
        const char *file;
        bool told;  // a picture of a kind the user could expect to work
    };
    const Case cases[] = {
        {"shopping.txt", false},
        {"moving.gif", true},
    };
    writeBytes(inputs_ / "shopping.txt", "milk\n");
    picture_files::pattern(40, 40).gifsave((inputs_ / "moving.gif").c_str());
    const auto [x, y] = placeOfIndex(text_, "2.4");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        DragSource source(inputs_, {inputs_ / c.file});
        ASSERT_TRUE(source.ready()) << source.output();
        EXPECT_EQ(source.dragTo(window_, x, y, c.told), "refused") << source.output() << program_->errors();
        if (c.told) {
            EXPECT_TRUE(waitUntil([&] { return program_->errors().find("a note takes PNG and JPEG") != std::string::npos; }))
                << program_->errors();
            EXPECT_TRUE(dismissMessage(*program_));
        }
        EXPECT_TRUE(cachedPictures(dir_).empty());
        EXPECT_EQ(readBytes(note_), noteBytes(text_));
    }
    // Nothing was said of the text file.
    EXPECT_EQ(program_->errors().find("shopping"), std::string::npos) << program_->errors();
}
