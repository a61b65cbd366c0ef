// The edges of a note's life, on the real program: however it ends, the
// last words are kept; a note nobody edits is never written; undo stops at
// the opened note.
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Builds the exact bytes of an unformatted note. Tests write it as input and compare the saved
// file with it byte for byte, so a change to the saved format must be made here too. A `lineEnd`
// other than a line feed replaces the ones inside `content` as well.
std::string writtenNote(const std::string &content, const std::string &theme = "accentyellow()",
                        const std::string &lineEnd = "\n")
{
    std::string text = "<content>\n" + content + "\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n"
                       "<images>\n[]\n</images>\n\n<colortheme>\n" + theme + "\n</colortheme>";
    return std::regex_replace(text, std::regex("\n"), lineEnd);
}

void type(const std::string &text) { shell("xdotool type --delay 20 " + shellQuote(text)); }

// Directory iteration has no set order, so the names are sorted to compare equal between runs.
// Folders and links are listed too: anything unexpected left in the folder shows up.
std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One way to end the program. `leave` only asks for the end and may return while the program still
// runs, so the caller waits for the exit. `name` becomes part of the test's name, which allows
// only letters, digits and underscores, and must differ from the other cases.
struct LeaveCase {
    const char *name;
    std::function<void(Program &, const std::string &window)> leave;
};

// A signal comes from outside the X connection: the keys typed just before
// have reached the server first, as a user's last keys before logging out.
void signal(Program &program, int number)
{
    shell("xdotool sleep 0.2");
    kill(program.pid(), number);
}

// Ctrl+Q goes to whichever window has the keyboard, so that case needs no window id. The window
// manager's close is sent to the window by its id, and signals go to the process.
const LeaveCase leaveCases[] = {
    {"ctrl_q", [](Program &, const std::string &) { shell("xdotool key ctrl+q"); }},
    {"window_manager_close", [](Program &, const std::string &window) { shell("wmctrl -i -c " + window); }},
    {"sigterm", [](Program &program, const std::string &) { signal(program, SIGTERM); }},
    {"sighup", [](Program &program, const std::string &) { signal(program, SIGHUP); }},
    {"sigint", [](Program &program, const std::string &) { signal(program, SIGINT); }},
};

class LeavingTest : public testing::TestWithParam<LeaveCase> {};

}  // namespace

// Typing, then leaving at once, before the next autosave tick.
TEST_P(LeavingTest, ABoundNoteKeepsTheLastWords)
{
    // Declared before the program, so it is destroyed after it: the directory object outlives the
    // process that uses it.
    const NoteCopy copy;
    writeBytes(copy.note, writtenNote("start"));
    Program program({copy.note.string()}, {}, copy.dir);
    const std::string window = openForTyping(program);
    ASSERT_FALSE(window.empty()) << program.errors();
    type(" and more");
    // No pause may come before this: an autosave tick would write the words, and the test would
    // pass even if leaving saved nothing.
    GetParam().leave(program, window);
    EXPECT_EQ(program.wait(20s), 0) << program.errors();
    EXPECT_EQ(readBytes(copy.note), writtenNote("start and more")) << program.errors();
    // The words went into the note itself, with no rescued copy or temporary file left beside it.
    EXPECT_EQ(namesIn(copy.dir / "notes"), std::vector<std::string>{"note.scrvlt"});
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTest, testing::ValuesIn(leaveCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Leaving, ASignalRescuesAnUnsavedNoteIntoTheNotesFolder)
{
    const NoteCopy copy;
    Program program({}, {}, copy.dir);
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    focusTextArea(window);
    type("nearly lost");
    signal(program, SIGTERM);
    EXPECT_EQ(program.wait(20s), 0) << program.errors();
    const std::vector<std::string> names = namesIn(copy.dir / "notes");
    // Must stop the test on failure, as `names[0]` is read next.
    ASSERT_EQ(names.size(), 1u);
    // The name holds the time of the rescue, so only its form can be checked, for example "rescued
    // 2026-01-02 03.04.05.scrvlt".
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(rescued \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.scrvlt)")))
        << names[0];
    EXPECT_EQ(readBytes(copy.dir / "notes" / names[0]), writtenNote("nearly lost"));
    EXPECT_NE(program.errors().find("scrivlet: the unsaved note was rescued as " + (copy.dir / "notes" / names[0]).string()), std::string::npos)
        << program.errors();
}

TEST(Leaving, TheWindowManagersCloseAsksAboutAnUnsavedNoteAndCancelKeepsIt)
{
    const NoteCopy copy;
    Program program({}, {}, copy.dir);
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    focusTextArea(window);
    type("keep me");
    shell("wmctrl -i -c " + window);
    const std::string question = "xdotool search --onlyvisible --name '^Confirmation$' 2>/dev/null";
    std::string box;
    // `box` keeps the id from the last poll, so it holds the question's window once the wait
    // succeeds.
    ASSERT_TRUE(waitUntil([&] { return !(box = shell(question)).empty(); })) << program.errors();
    shell("xdotool windowactivate --sync " + box + " 2>/dev/null");
    shell("xdotool key Escape");
    EXPECT_TRUE(waitUntil([&] { return shell(question).empty(); }));
    // A program that quit in spite of Cancel might need a moment to end, so it gets that time
    // before the check that it runs.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program.running());
    // The same id means that the window survived, not that a new one took its place.
    EXPECT_EQ(program.window(2s), window);
    EXPECT_TRUE(fs::is_empty(copy.dir / "notes"));
    EXPECT_EQ(program.errors(), "");
}

TEST(Leaving, SaveAsThenQuitAtOnceWritesTheWholeNote)
{
    const NoteCopy copy;
    Program program({}, {}, copy.dir);
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    focusTextArea(window);
    type("saved as");
    shell("xdotool key ctrl+s");
    const std::string dialog = "xdotool search --onlyvisible --name '^Save your note:$' 2>/dev/null";
    std::string box;
    ASSERT_TRUE(waitUntil([&] { return !(box = shell(dialog)).empty(); })) << program.errors();
    // Typed keys go to the active window, so the dialog is activated before the path is typed.
    shell("xdotool windowactivate --sync " + box + " 2>/dev/null");
    type(copy.note.string());
    shell("xdotool key Return");
    ASSERT_TRUE(dismissMessage(program)) << program.errors();
    focusTextArea(window);
    shell("xdotool key ctrl+q");
    EXPECT_EQ(program.wait(20s), 0) << program.errors();
    EXPECT_EQ(readBytes(copy.note), writtenNote("saved as"));
}

TEST(Undo, StopsAtTheOpenedNoteAndNothingIsWritten)
{
    const NoteCopy copy;
    writeBytes(copy.note, writtenNote("opened"));
    struct stat before {};
    ASSERT_EQ(stat(copy.note.c_str(), &before), 0);
    Program program({copy.note.string()}, {}, copy.dir);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    type("x");
    // One letter was typed, so the further undos find nothing of the user's to take back. If
    // loading the note could be undone, they would empty it.
    for (int i = 0; i < 5; ++i) shell("xdotool key ctrl+z");
    std::this_thread::sleep_for(4s);  // past the next autosave tick
    struct stat after {};
    ASSERT_EQ(stat(copy.note.c_str(), &after), 0);
    EXPECT_EQ(readBytes(copy.note), writtenNote("opened"));
    // A save that replaces the file gives it a new inode, and one that writes in place changes its
    // modification time. Checking both catches either, even when the bytes come out the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // The text is the opened note's: quitting writes it as such.
    shell("xdotool key ctrl+q");
    EXPECT_EQ(program.wait(20s), 0) << program.errors();
    EXPECT_EQ(readBytes(copy.note), writtenNote("opened"));
}

// Files of every form, each opened and left alone past two autosave ticks.
TEST(Idle, ANoteNobodyEditsIsNeverRewritten)
{
    // Empty `bytes` marks the link case: the setup makes a symbolic link, and the final check
    // expects one.
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"as written", writtenNote("hello")},
        {"CR LF line ends", writtenNote("hello", "accentyellow()", "\r\n")},
        {"Windows-1252 text", writtenNote("caf\xe9")},
        {"unknown theme line", writtenNote("hello", "accentpurple()")},
        {"plain text (some.conf)", "key = value\n"},
        {"a link to another file", ""},
    };
    // All the programs run side by side, so a single wait serves every case.
    std::vector<std::unique_ptr<NoteCopy>> copies;
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<struct stat> before;
    for (const auto &c : cases) {
        copies.push_back(std::make_unique<NoteCopy>());
        const NoteCopy &copy = *copies.back();
        if (c.bytes.empty()) {
            writeBytes(copy.dir / "target.txt", "linked text\n");
            fs::create_symlink(copy.dir / "target.txt", copy.note);
        } else {
            writeBytes(copy.note, c.bytes);
        }
        before.emplace_back();
        // `stat` follows links, so for the link case this records the target file. It is taken
        // before the program starts, so a write during opening counts too.
        ASSERT_EQ(stat(copy.note.c_str(), &before.back()), 0);
        programs.push_back(std::make_unique<Program>(std::vector<std::string>{copy.note.string()},
                                                     std::vector<std::string>{}, copy.dir));
    }
    for (auto &program : programs) ASSERT_FALSE(program->window().empty()) << program->errors();
    std::this_thread::sleep_for(7s);
    for (size_t i = 0; i < std::size(cases); ++i) {
        struct stat after {};
        ASSERT_EQ(stat(copies[i]->note.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before[i].st_ino) << cases[i].name;
        EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec) << cases[i].name;
        EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << cases[i].name;
        // The change time also moves when only the file's attributes are touched, or when a write
        // puts the old modification time back.
        EXPECT_EQ(after.st_ctim.tv_nsec, before[i].st_ctim.tv_nsec) << cases[i].name;
        // Looks at the link itself: a save that renamed a new file over it would leave a regular
        // file here and the target untouched.
        EXPECT_TRUE(fs::is_symlink(copies[i]->note) == cases[i].bytes.empty()) << cases[i].name;
        // A program that had ended early would leave its file unchanged too, so the checks above
        // count only if it still runs.
        EXPECT_TRUE(programs[i]->running()) << cases[i].name << ": " << programs[i]->errors();
    }
}
