// Every note window at once, one window per note, a new note ready to type
// into, and the "Find a note" window: the real program on a real X server
// with openbox, driven by real input.
#include "app/find_note.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"
#include "tests/support/desktop.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string noteBytes(const std::string &content) { return "<content>\n" + content + "\n\n</content>\n\n"; }

std::string windowState(const std::string &window) { return shell("xprop -id " + window + " WM_STATE 2>/dev/null"); }
bool isIconic(const std::string &window) { return windowState(window).find("Iconic") != std::string::npos; }
bool isNormal(const std::string &window) { return windowState(window).find("Normal") != std::string::npos; }

// The note file a note window tells the others it shows; empty if none.
std::string noteFileOf(const std::string &window)
{
    const std::string line = shell("xprop -id " + window + " _SCRIVLET_NOTE_FILE 2>/dev/null");
    const auto quote = line.find('"');
    if (quote == std::string::npos) return {};
    return line.substr(quote + 1, line.rfind('"') - quote - 1);
}

std::string position(const std::string &window)
{
    const std::string geometry = shell("xdotool getwindowgeometry " + window + " 2>/dev/null");
    return geometry.substr(0, geometry.find("Geometry"));
}

std::vector<std::string> visibleNoteWindows()
{
    std::vector<std::string> ids;
    std::string all = shell("xdotool search --all --onlyvisible --name '^Scrivlet$' 2>/dev/null");
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        if (end > start) ids.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

// A note window that a program started by a test started in turn (the +
// button, Find): ended by its process id when the test is done.
struct StartedWindow {
    std::string id;
    pid_t pid = -1;
    ~StartedWindow()
    {
        if (pid > 0) kill(pid, SIGKILL);
    }
};

// Waits for a visible note window that is none of `known`.
bool waitForNewWindow(const std::vector<std::string> &known, StartedWindow &started)
{
    return waitUntil([&] {
        for (const std::string &id : visibleNoteWindows()) {
            if (std::find(known.begin(), known.end(), id) != known.end()) continue;
            started.id = id;
            started.pid = std::atoi(shell("xdotool getwindowpid " + id + " 2>/dev/null").c_str());
            return started.pid > 0;
        }
        return false;
    });
}

// The rescued notes of a program directory's notes folder, read whole.
std::string rescuedText(const fs::path &dir)
{
    std::string text;
    for (const auto &entry : fs::directory_iterator(dir / "notes"))
        if (entry.path().filename().string().rfind("rescued", 0) == 0) text += readBytes(entry.path());
    return text;
}

bool endsAndRescues(pid_t pid, const fs::path &dir, const std::string &text)
{
    kill(pid, SIGTERM);
    return waitUntil([&] { return rescuedText(dir).find(text) != std::string::npos; });
}

// The window maps before its widgets exist: keys sent earlier would be lost.
void waitForWidgets(const std::string &window)
{
    waitUntil([&] { return std::atoi(shell("xwininfo -tree -id " + window + " 2>/dev/null | grep -cE '^ +0x'").c_str()) >= 18; });
}

std::string findWindow() { return shell("xdotool search --onlyvisible --name '^Find a note$' 2>/dev/null"); }

// Gives the Find window the keyboard (without xdotool's --sync, which
// waits for ever when the window manager does not oblige).
bool activateFindWindow()
{
    const std::string window = findWindow();
    if (window.empty()) return false;
    shell("xdotool windowactivate " + window + " 2>/dev/null");
    return waitUntil([&] { return activeWindow() == windowNumber(window); });
}

}  // namespace

// ---- show all, hide all ---------------------------------------------------------

TEST(NoteWindows, HideAllAndShowAllReachEveryNoteAndEndWithoutAWindow)
{
    // The first note is bound to a file, the other two are not.
    const fs::path dir = copyProgramDirectory();
    const fs::path note = dir / "notes" / "kept.scrvlt";
    writeBytes(note, noteBytes("kept"));
    std::vector<std::unique_ptr<Program>> notes;
    std::vector<std::string> windows, places;
    for (int i = 0; i < 3; ++i) {
        notes.push_back(i == 0 ? std::make_unique<Program>(std::vector<std::string>{note.string()},
                                                           std::vector<std::string>{}, dir)
                               : std::make_unique<Program>());
        windows.push_back(notes.back()->window());
        ASSERT_FALSE(windows.back().empty()) << notes.back()->errors();
        if (i == 0) ASSERT_TRUE(dismissMessage(*notes.back()));
        places.push_back(position(windows.back()));
    }
    focusTextArea(windows[0]);
    shell("xdotool key ctrl+End");
    shell("xdotool type --delay 20 ' and saved while hidden'");
    // Another program covers the notes and is in use: they step behind it.
    PlainWindow other("Other program", 0, 0, 1600, 1200);
    ASSERT_FALSE(other.id.empty());
    clickWindow(other.id);
    auto notesBelowOther = [&] {
        std::vector<std::string> all = windows;
        all.push_back(other.id);
        const std::vector<long> order = stackingPlaces(all);
        for (size_t i = 0; i < windows.size(); ++i)
            if (order[i] < 0 || order[i] > order.back()) return false;
        return true;
    };
    auto notesAboveOther = [&] {
        std::vector<std::string> all = windows;
        all.push_back(other.id);
        const std::vector<long> order = stackingPlaces(all);
        for (size_t i = 0; i < windows.size(); ++i)
            if (order[i] < order.back()) return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(notesBelowOther));

    Program hide({"--hide-all"});
    EXPECT_EQ(hide.wait(5s), 0) << hide.errors();
    EXPECT_EQ(hide.errors(), "");
    EXPECT_TRUE(shell("xdotool search --pid " + std::to_string(hide.pid()) + " 2>/dev/null").empty());
    for (const std::string &window : windows) EXPECT_TRUE(waitUntil([&] { return isIconic(window); })) << window;
    // Their own stacking ticks leave them hidden; the processes go on.
    std::this_thread::sleep_for(2500ms);
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(isIconic(windows[i])) << windowState(windows[i]);
        EXPECT_TRUE(notes[i]->running());
    }
    // A hidden note is still saved by itself.
    EXPECT_TRUE(waitUntil([&] { return readBytes(note).find("kept and saved while hidden") != std::string::npos; }))
        << readBytes(note);

    Program show({"--show-all"});
    EXPECT_EQ(show.wait(5s), 0) << show.errors();
    EXPECT_EQ(show.errors(), "");
    EXPECT_TRUE(shell("xdotool search --pid " + std::to_string(show.pid()) + " 2>/dev/null").empty());
    for (const std::string &window : windows) EXPECT_TRUE(waitUntil([&] { return isNormal(window); })) << window;
    EXPECT_TRUE(waitUntil(notesAboveOther));
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(notesAboveOther()) << "the notes went back behind the other program";
    for (size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(position(windows[i]), places[i]);
    notes.clear();
    fs::remove_all(dir);
}

TEST(NoteWindows, GatheringOptionsStandAlone)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--show-all", "--hide-all"}, std::vector<std::string>{"--show-all", "a.scrvlt"}}) {
        Program refused(args);
        const auto code = refused.wait();
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0);
        EXPECT_NE(refused.errors().find("excludes"), std::string::npos) << refused.errors();
    }
    // No display: one line saying so.
    Program noDisplay({"--show-all"}, {"DISPLAY=:999"});
    EXPECT_EQ(noDisplay.wait(), 1);
    EXPECT_NE(noDisplay.errors().find("cannot open display"), std::string::npos) << noDisplay.errors();
}

// ---- one window per note ---------------------------------------------------------

TEST(NoteWindows, OpeningANoteShownElsewhereRaisesItsWindow)
{
    const fs::path dir = copyProgramDirectory();
    const fs::path note = dir / "notes" / "shown.scrvlt";
    writeBytes(note, noteBytes("shown once"));
    {
        Program first({note.string()}, {}, dir);
        const std::string window = first.window();
        ASSERT_FALSE(window.empty()) << first.errors();
        ASSERT_TRUE(dismissMessage(first));
        EXPECT_TRUE(waitUntil([&] { return noteFileOf(window) == fs::canonical(note).string(); }))
            << noteFileOf(window);
        EXPECT_EQ(shell("xprop -id " + window + " WM_NAME"), "WM_NAME(STRING) = \"Scrivlet\"");

        PlainWindow other("Other program", 0, 0, 1600, 1200);
        clickWindow(other.id);
        ASSERT_TRUE(waitUntil([&] { return stackingPlaces({window, other.id})[0] < stackingPlaces({window, other.id})[1]; }));

        // The same file by another spelling of its path.
        Program second({(dir / "notes" / ".." / "notes" / "shown.scrvlt").string()}, {}, dir);
        EXPECT_EQ(second.wait(5s), 0) << second.errors();
        EXPECT_TRUE(shell("xdotool search --pid " + std::to_string(second.pid()) + " 2>/dev/null").empty());
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(window); }));
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<long> order = stackingPlaces({window, other.id});
            return order[0] > order[1];
        }));
        EXPECT_EQ(visibleNoteWindows().size(), 1u);
    }
    fs::remove_all(dir);
}

// ---- a new note is ready to type into ------------------------------------------

TEST(NoteWindows, NewNoteTakesTypedKeysAtOnceAtStartAndAfterCtrlN)
{
    const fs::path dir = copyProgramDirectory();
    {
        Program program({}, {}, dir);
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.errors();
        shell("xdotool type --delay 20 'typed at once'");
        // Ctrl+N opens a further note, which takes the keys that follow.
        shell("xdotool key ctrl+n");
        StartedWindow added;
        ASSERT_TRUE(waitForNewWindow({window}, added)) << program.errors();
        waitForWidgets(added.id);
        shell("xdotool type --delay 20 'and in the next one'");
        EXPECT_TRUE(endsAndRescues(added.pid, dir, "and in the next one")) << rescuedText(dir);
        EXPECT_TRUE(endsAndRescues(program.pid(), dir, "typed at once")) << rescuedText(dir);
        EXPECT_EQ(rescuedText(dir).find("typed at onceand"), std::string::npos);
    }
    fs::remove_all(dir);
}

// ---- Find a note -----------------------------------------------------------------

TEST(NoteWindows, FindNarrowsToTheNoteWithTheWordsAndOpensOrRaisesIt)
{
    const fs::path dir = copyProgramDirectory();
    const fs::path zebra = dir / "notes" / "crossing.scrvlt";
    // The oldest note holds the words; unnarrowed, Return would open another.
    writeBytes(zebra, noteBytes("Errands\nmind the Zebra\nat the crossing"));
    writeBytes(dir / "notes" / "zoo.scrvlt", noteBytes("Zoo\nzebras? no: lions"));
    writeBytes(dir / "notes" / "newest.scrvlt", noteBytes("crossing the river"));
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(zebra, now - 3h);
    fs::last_write_time(dir / "notes" / "zoo.scrvlt", now - 2h);
    fs::last_write_time(dir / "notes" / "newest.scrvlt", now - 1h);
    {
        Program program({}, {}, dir);
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.errors();
        focusTextArea(window);

        // Escape closes the window.
        shell("xdotool key ctrl+shift+f");
        ASSERT_TRUE(waitUntil([&] { return !findWindow().empty(); })) << program.errors();
        shell("xdotool key Escape");
        EXPECT_TRUE(waitUntil([&] { return findWindow().empty(); }));

        focusTextArea(window);
        shell("xdotool key ctrl+shift+f");
        ASSERT_TRUE(waitUntil([&] { return !findWindow().empty(); })) << program.errors();
        ASSERT_TRUE(activateFindWindow());
        shell("xdotool type --delay 30 'ZEBRA  crossing'");
        shell("xdotool key Return");
        StartedWindow opened;
        ASSERT_TRUE(waitForNewWindow({window}, opened)) << program.errors();
        EXPECT_TRUE(waitUntil([&] { return noteFileOf(opened.id) == fs::canonical(zebra).string(); }))
            << noteFileOf(opened.id);
        EXPECT_TRUE(findWindow().empty());
        // Its open message.
        ASSERT_TRUE(dismissMessage(program));

        // Found again: its window comes to the front, no second one opens.
        focusTextArea(window);
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(window); }));
        shell("xdotool key ctrl+shift+f");
        ASSERT_TRUE(waitUntil([&] { return !findWindow().empty(); })) << program.errors();
        ASSERT_TRUE(activateFindWindow());
        shell("xdotool type --delay 30 'mind'");
        shell("xdotool key Return");
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(opened.id); }))
            << activeWindow() << " " << windowNumber(opened.id) << " " << windowNumber(window) << " "
            << shell("xdotool getactivewindow getwindowname") << " find: " << findWindow() << program.errors();
        std::this_thread::sleep_for(1000ms);
        EXPECT_EQ(visibleNoteWindows().size(), 2u);
    }
    fs::remove_all(dir);
}

// ---- the notes the Find window lists, and how they narrow -----------------------

class FindNoteTest : public NoteWindowTest {};

TEST_F(FindNoteTest, ListsNewestFirstAndNarrowsToNotesHoldingEveryWord)
{
    const fs::path notes = dir_->path() / "notes";
    // A note with formatting, pictures and a theme: only its text is searched.
    writeBytes(notes / "styled.scrvlt",
               "<content>\nCaf\xc3\xa9 au LAIT\nwith \xc3\x89" "CLAIRS\n\n</content>\n\n"
               "<style>\n[['1.0', '1.4', ('bold',)], ['1.4', 'end', ()]]\n</style>\n\n<colortheme>\npink\n</colortheme>\n");
    writeBytes(notes / "plain.scrvlt", noteBytes("\n\n  shopping list  \nmilk, bread, bold"));
    fs::create_directory(notes / "broken.scrvlt");  // no file to read
    writeBytes(notes / "other.txt", "milk");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(notes / "styled.scrvlt", now - 1h);
    fs::last_write_time(notes / "plain.scrvlt", now);
    fs::last_write_time(notes / "broken.scrvlt", now - 2h);

    const std::vector<FoundNote> found = findableNotes(notes);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].file.filename(), "plain.scrvlt");
    EXPECT_EQ(found[0].title, "shopping list");
    EXPECT_EQ(found[1].title, "Caf\xc3\xa9 au LAIT");
    EXPECT_FALSE(found[2].readable);
    EXPECT_EQ(found[2].title, "broken.scrvlt");

    struct Case {
        const char *query;
        std::vector<size_t> expected;
    };
    const std::vector<Case> cases{
        {"", {0, 1, 2}},
        {"   ", {0, 1, 2}},
        {"MILK", {0}},                              // case-insensitive
        {"caf\xc3\x89 \xc3\xa9" "clairs", {1}},     // beyond ASCII, words from two lines
        {"lait milk", {}},                          // every word, not any
        {"bold", {0}},                              // a tag name is no text of the note
        {"pink", {}},                               // nor is its theme
        {"broken", {2}},                            // an unreadable note by its file name
        {"[a-z]*", {}},                             // plain words, no patterns
    };
    for (const Case &c : cases) EXPECT_EQ(narrowNotes(found, c.query), c.expected) << c.query;
}

TEST_F(FindNoteTest, TitledAsTheStackingTickKnowsItAndOpensFromTheMenu)
{
    writeBytes(dir_->path() / "notes" / "one.scrvlt", noteBytes("one note"));
    tk::call({widgets::advancedMenu, "invoke", "Find a Note\u2026"});
    update();
    EXPECT_EQ(tk::call({"wm", "title", findWidgets::window}).str(), findWindowTitle);
    EXPECT_EQ(tk::call({findWidgets::list, "size"}).toInt(), 1);
    tk::call({"set", "::scrivletFindQuery", "nothing like it"});
    EXPECT_EQ(tk::call({findWidgets::list, "size"}).toInt(), 0);
    tk::call({"findClose"});
    EXPECT_FALSE(tk::call({"winfo", "exists", findWidgets::window}).toBool());
    // Opened again, it lists afresh and narrows once per change.
    tk::call({"findNote"});
    tk::call({"set", "::scrivletFindQuery", "one"});
    EXPECT_EQ(tk::call({findWidgets::list, "size"}).toInt(), 1);
    EXPECT_EQ(tk::call({"trace", "info", "variable", "::scrivletFindQuery"}).elements().size(), 1u);
}

// ---- the help page --------------------------------------------------------------

TEST(HelpPage, IsWrittenForTheUserWithTheVersion)
{
    const std::string page = readBytes(fs::path(SCRIVLET_PROGRAM_DIR) / "help.html");
    ASSERT_FALSE(page.empty());
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(version\s+\d+\.\d+\.\d+)"))) << page.substr(0, 2000);
    for (const char *topic : {"Ctrl+N", "Ctrl+Shift+F", "Find a Note", "Show All Notes", "Hide All Notes",
                              "--show-all", "notes folder", "log in", "<table>"})
        EXPECT_NE(page.find(topic), std::string::npos) << topic;
    // Nothing of the developer's: no build folders, benchmarks or tests.
    for (const char *topic : {"bench", "cmake", "build/", "ctest", "Xvfb"})
        EXPECT_EQ(page.find(topic), std::string::npos) << topic;
}
