// A note stays whole through every command, on the real program with real
// input: pictures come back where they were, Open Note keeps or asks about
// the note it replaces, a failed save shows itself and quitting rescues the
// note, and a text file that is no note is never written.
#include "tests/support/program.hpp"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A scratch program directory, removed however the test ends.
struct Scratch {
    fs::path dir = copyProgramDirectory();
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    ~Scratch()
    {
        shell("chattr -R -i " + shellQuote(dir.string()) + " 2>/dev/null");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

std::string noteOf(const std::string &content, const std::string &style = "[['1.0', 'end', ()]]",
                   const std::string &pictures = "[]")
{
    return "<content>\n" + content + "\n\n</content>\n\n<style>\n" + style + "\n</style>\n\n<images>\n" + pictures +
           "\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
}

void cachePicture(const fs::path &file)
{
    static const bool started = VIPS_INIT("scrivlet-tests") == 0;
    ASSERT_TRUE(started);
    vips::VImage::black(20, 14, vips::VImage::option()->set("bands", 3)).pngsave(file.c_str());
}

void type(const std::string &text) { shell("xdotool type --delay 20 " + shellQuote(text)); }

const std::string messageBoxes = "xdotool search --onlyvisible --name '^ $' 2>/dev/null";
const std::string questions = "xdotool search --onlyvisible --name '^Confirmation$' 2>/dev/null";
const std::string openDialogs = "xdotool search --onlyvisible --name '^Choose a note:$' 2>/dev/null";

// Waits for a window found by `search`, activates it and presses `key`;
// false when none came.
bool answer(const std::string &search, const std::string &key)
{
    std::string box;
    if (!waitUntil([&] { return !(box = shell(search + " | head -n1")).empty(); })) return false;
    shell("xdotool windowactivate --sync " + box + " 2>/dev/null");
    shell("xdotool key " + key);
    return waitUntil([&] { return shell(search).empty(); });
}

// "Open Note" from the menu. F10 posts it; its twelve entries are of one
// height and its two separators of half that, so "Open Note", after five
// entries and a separator, is centred six entries down.
bool openNoteFromMenu(const std::string &window)
{
    focusTextArea(window);
    shell("xdotool key F10");
    std::string menu;
    if (!waitUntil([&] {
            return !(menu = shell("xdotool search --onlyvisible --class Menu 2>/dev/null | head -n1")).empty();
        }))
        return false;
    std::smatch size;
    const std::string geometry = shell("xdotool getwindowgeometry " + menu);
    if (!std::regex_search(geometry, size, std::regex(R"(Geometry: (\d+)x(\d+))"))) return false;
    const int entry = std::stoi(size[2]) / 13;
    shell("xdotool mousemove --window " + menu + " --sync 60 " + std::to_string(6 * entry) + " click 1");
    return true;
}

// Types `path` into the open dialog and opens it.
bool chooseInOpenDialog(const fs::path &path)
{
    if (!waitUntil([&] { return !shell(openDialogs).empty(); })) return false;
    shell(openDialogs + " | head -n1 | xargs -I{} xdotool windowactivate --sync {}");
    type(path.string());
    shell("xdotool key Return");
    return waitUntil([&] { return shell(openDialogs).empty(); });
}

std::vector<fs::path> filesIn(const fs::path &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// A picture in the middle of a line and one alone on a line, with bold
// text after each: two rounds of open, edit at the end, quit leave the
// note as it was but for the edits.
TEST(Pictures, ComeBackWhereTheyWereRoundAfterRound)
{
    const Scratch scratch;
    cachePicture(scratch.dir / "res" / "cache_images_" / "2026_01_02_030405000001.png");
    cachePicture(scratch.dir / "res" / "cache_images_" / "2026_01_02_030405000002.png");
    // "ab<picture>cd" / "<picture>" / "next line", with "cd" and "next" bold.
    const std::string style =
        "[['1.0', '1.3', ()], ['1.3', '1.5', ('bold',)], ['1.5', '3.0', ('',)], ['3.0', '3.4', ('bold',)], "
        "['3.4', 'end', ('',)]]";
    const std::string pictures = "[['./res/cache_images_/2026_01_02_030405000001', '1.2', 'image1'], "
                                 "['./res/cache_images_/2026_01_02_030405000002', '2.0', 'image2']]";
    const fs::path note = scratch.dir / "notes" / "pictures.scrvlt";
    writeBytes(note, noteOf("abcd\n\nnext line", style, pictures));
    std::string text = "abcd\n\nnext line";
    for (const char *edit : {" one", " two"}) {
        SCOPED_TRACE(edit);
        Program program({note.string()}, {}, scratch.dir);
        ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
        type(edit);
        shell("xdotool key ctrl+q");
        ASSERT_EQ(program.wait(20s), 0) << program.errors();
        text += edit;
        // The edit at the end moves nothing: the runs and pictures stay.
        EXPECT_EQ(readBytes(note), noteOf(text, style, pictures)) << program.errors();
    }
}

// A note saved while all its text was selected (at login, say): it opens
// with nothing selected, so the first key typed adds to the text instead
// of replacing it.
TEST(Selection, ANoteSavedAllSelectedOpensWithNothingSelected)
{
    const Scratch scratch;
    const fs::path note = scratch.dir / "notes" / "selected.scrvlt";
    writeBytes(note, noteOf("keep every word", "[['1.0', '1.15', ('sel', 'bold')], ['1.15', 'end', ('',)]]"));
    Program program({note.string()}, {}, scratch.dir);
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    ASSERT_TRUE(dismissMessage(program)) << program.errors();
    // The keyboard goes to the text area without a click: a click would
    // drop a selection by itself.
    shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
    ASSERT_TRUE(waitUntil([&] {
        return shell("xdotool getactivewindow 2>/dev/null") == std::to_string(std::stoul(window, nullptr, 0));
    }));
    type("X");
    shell("xdotool key ctrl+q");
    ASSERT_EQ(program.wait(20s), 0) << program.errors();
    const std::string saved = readBytes(note);
    const size_t start = saved.find("<content>\n"), end = saved.find("\n\n</content>");
    ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << saved;
    const std::string content = saved.substr(start + 10, end - start - 10);
    EXPECT_NE(content.find("keep every word"), std::string::npos) << content;
    EXPECT_NE(content.find('X'), std::string::npos) << content;
    EXPECT_EQ(saved.find("'sel'"), std::string::npos) << saved;
}

// Open Note right after typing: the typing is in the note's file before
// the next note takes the window.
TEST(OpenNote, ABoundNoteIsSavedFirst)
{
    const Scratch scratch;
    const fs::path first = scratch.dir / "notes" / "first.scrvlt";
    const fs::path second = scratch.dir / "notes" / "second.scrvlt";
    writeBytes(first, noteOf("first"));
    writeBytes(second, noteOf("second"));
    Program program({first.string()}, {}, scratch.dir);
    const std::string window = openForTyping(program);
    ASSERT_FALSE(window.empty()) << program.errors();
    type(" typed");
    ASSERT_TRUE(openNoteFromMenu(window));
    ASSERT_TRUE(chooseInOpenDialog(second)) << program.errors();
    EXPECT_TRUE(shell(questions).empty());  // no question
    ASSERT_TRUE(dismissMessage(program)) << program.errors();
    EXPECT_EQ(readBytes(first), noteOf("first typed"));
    EXPECT_EQ(readBytes(second), noteOf("second"));
}

// An unbound note with text: Open Note asks first; Cancel keeps all, No
// goes on to the dialog and drops the note.
TEST(OpenNote, AnUnboundNoteWithTextAsksFirst)
{
    const Scratch scratch;
    const fs::path other = scratch.dir / "notes" / "other.scrvlt";
    writeBytes(other, noteOf("other"));
    Program program({}, {}, scratch.dir);
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    focusTextArea(window);
    type("unsaved thought");
    ASSERT_TRUE(openNoteFromMenu(window));
    ASSERT_TRUE(answer(questions, "Escape")) << program.errors();  // Cancel
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(shell(openDialogs).empty());
    EXPECT_TRUE(filesIn(scratch.dir / "notes").size() == 1u);

    ASSERT_TRUE(openNoteFromMenu(window));
    ASSERT_TRUE(answer(questions, "alt+n")) << program.errors();  // No
    ASSERT_TRUE(chooseInOpenDialog(other)) << program.errors();
    ASSERT_TRUE(dismissMessage(program)) << program.errors();
    // Nothing was written: the dropped note went nowhere.
    EXPECT_EQ(filesIn(scratch.dir / "notes"), std::vector<fs::path>{other});
    EXPECT_EQ(readBytes(other), noteOf("other"));
    EXPECT_TRUE(program.running());
}

// The note's folder cannot be written: the autosave says so on screen
// once, and quitting rescues the note into the notes folder. Root writes
// into folders without write permission, so the folder is made immutable
// (chattr +i), which stops root too.
TEST(FailedSave, ShowsAMessageAndQuittingRescuesTheNote)
{
    const Scratch scratch;
    const fs::path folder = scratch.dir / "notes" / "locked";
    fs::create_directories(folder);
    const fs::path note = folder / "n.scrvlt";
    writeBytes(note, noteOf("start"));
    Program program({note.string()}, {}, scratch.dir);
    const std::string window = openForTyping(program);
    ASSERT_FALSE(window.empty()) << program.errors();
    int code = 0;
    shell("chattr +i " + shellQuote(folder.string()) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << "chattr +i does not work here";
    type(" and more");
    ASSERT_TRUE(waitUntil([&] { return program.errors().find("autosave: cannot write") != std::string::npos; }))
        << program.errors();
    // One message, not one every tick.
    ASSERT_TRUE(answer(messageBoxes, "Return")) << program.errors();
    std::this_thread::sleep_for(4s);
    EXPECT_TRUE(shell(messageBoxes).empty());
    focusTextArea(window);
    shell("xdotool key ctrl+q");
    // Quitting cannot save either: the note is rescued, and the message says where.
    ASSERT_TRUE(answer(messageBoxes, "Return")) << program.errors();
    EXPECT_EQ(program.wait(20s), 0) << program.errors();
    shell("chattr -i " + shellQuote(folder.string()));
    EXPECT_EQ(readBytes(note), noteOf("start"));
    std::vector<fs::path> rescued;
    for (const fs::path &file : filesIn(scratch.dir / "notes"))
        if (file.filename().string().starts_with("rescued ")) rescued.push_back(file);
    ASSERT_EQ(rescued.size(), 1u) << program.errors();
    EXPECT_EQ(readBytes(rescued[0]), noteOf("start and more"));
}

// A text file that is no note opens as the note's text; editing it never
// writes it, and quitting asks, as for any unsaved note.
TEST(PlainText, AFileOpenedAndEditedKeepsItsBytes)
{
    const Scratch scratch;
    const fs::path file = scratch.dir / "todo.txt";
    const std::string bytes = "buy milk\r\ncall <style> mum\n";
    writeBytes(file, bytes);
    Program program({file.string()}, {}, scratch.dir);
    const std::string window = openForTyping(program);
    ASSERT_FALSE(window.empty()) << program.errors();
    type("and bread");
    std::this_thread::sleep_for(4s);  // past an autosave tick
    EXPECT_EQ(readBytes(file), bytes);
    shell("xdotool key ctrl+q");
    ASSERT_TRUE(answer(questions, "Return")) << program.errors();  // the default: No
    EXPECT_EQ(program.wait(20s), 0) << program.errors();
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_TRUE(fs::is_empty(scratch.dir / "notes"));
}
