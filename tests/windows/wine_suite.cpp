// The Windows build under Wine, on the test display (Xvfb with openbox):
// the in-process tests of scrivlet_windows_tests.exe, then Scrivlet.exe
// itself driven with real input through xdotool.
//
//   SCRIVLET_WINDOWS_BUILD=build-win scripts/with-display.sh build/tests/windows/wine_suite
//
// Left out, because they would test Wine rather than the program:
// - the alpha of 0.99: Wine hands a layered window's alpha to the X window
//   manager as an opacity hint, so a check of it would check Wine;
// - the note window's place in the X server's stacking order and its
//   always-on-top state there: Wine raises windows in X but never lowers
//   them, and does not always pass the topmost flag on. The tests read
//   Windows' own z-order and flags instead, as any Windows program sees them
//   (scrivlet_windows_tests.exe --stacking);
// - fonts: Wine has neither "Segoe UI" nor "Consolas", so the text stands
//   in the fallback families;
// - the notes folder in the file manager: Wine's explorer is not Windows'.
#include "tests/support/drag_source.hpp"
#include "tests/support/program.hpp"
#include "tests/windows/wine_session.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace winesuite {
namespace {

class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { WineSession::start(); }
    void TearDown() override { WineSession::stop(); }
};

constexpr unsigned long yellowAccent = 0xE6B905;
constexpr unsigned long greenAccent = 0x65BA5A;

// A point on the title bar's free background, and the two buttons the tests
// press: the new-window button and the formatting bar's picture button.
constexpr int titleBarX = 150, titleBarY = 12;
constexpr int newButtonX = 14, newButtonY = 14;
constexpr int pictureButtonX = 253, pictureButtonY = 287;
constexpr int textX = 100, textY = 100;

// `window` once its start-up has run to the end: the title bar is painted
// in the accent colour only after every widget is built and bound. Empty
// if it does not come.
std::string readyWindow(const std::string &window, unsigned long accent = yellowAccent)
{
    if (window.empty()) return window;
    if (!waitUntil([&] { return pixelOf(window, titleBarX, titleBarY) == accent; }, 30s)) return "";
    return window;
}

// The note window of Windows process `pid`, ready.
std::string readyNoteWindow(pid_t pid, unsigned long accent = yellowAccent)
{
    return readyWindow(windowOf(pid, "^Scrivlet$"), accent);
}

// Puts the note window of a Windows process in front, for typing, and
// waits until Windows sees it there. Until then a stacking tick still sees
// the window in front before, and showing the note again (as a tick does
// while no window or another one is in front) moves the keyboard focus off
// the text on Windows' Tk; from then on every tick sees the note itself in
// front, and a click into the text keeps the focus there.
// A click rather than the window manager: Wine leaves a window that it
// showed without activating it to itself, unmanaged. A click that comes
// while the window manager is still taking a new window in can go amiss,
// so it is repeated until Windows has seen one.
bool bringToFront(const std::string &window)
{
    for (int click = 0; click < 10; ++click) {
        clickAt(window, titleBarX, titleBarY);
        if (waitUntil([] { return windowsStack().front == "Scrivlet"; }, 3s)) return true;
    }
    return false;
}

// Answers the message box (title " ") that an open or a save-as shows,
// with Return; true once it has gone. Windows processes are told apart by
// `pid`; Tk on Linux names no process on its windows, and there only one
// program runs at a time.
bool answerMessageBox(std::optional<pid_t> pid)
{
    auto find = [&](std::chrono::milliseconds timeout) {
        if (pid) return windowOf(*pid, "^ $", timeout);
        std::string box;
        waitUntil([&] {
            const auto boxes = windowsNamed("^ $");
            box = boxes.empty() ? "" : boxes.front();
            return !box.empty();
        }, timeout);
        return box;
    };
    const std::string box = find(30s);
    if (box.empty() || !activate(box)) return false;
    pressKeys("Return");
    return waitUntil([&] { return find(0ms).empty(); }, 20s);
}

std::string withCrLf(const std::string &text)
{
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

struct PngSize {
    uint32_t width = 0, height = 0;
    bool operator==(const PngSize &) const = default;
};

PngSize pngSize(const std::string &png)
{
    if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0) return {};
    auto u32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    };
    return {u32(16), u32(20)};
}

// ---- the in-process tests -------------------------------------------------------

TEST(WindowsInProcessTest, PassUnderWine)
{
    std::string output;
    const auto code = runWindowsProgram("scrivlet_windows_tests.exe", {}, output, 300s,
                                        {std::string("SCRIVLET_FIXTURES=") + WineSession::fixturesWindows});
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
}

// ---- the program ------------------------------------------------------------------

class WineProgramTest : public ::testing::Test {
protected:
    // Whatever a test started on the Windows side ends with it.
    void TearDown() override { WineSession::endWindowsProcesses(); }

    static fs::path notesFolder() { return WineSession::programFolder() / "notes"; }
    static fs::path cacheFolder() { return WineSession::programFolder() / "res" / "cache_images_"; }

    // The one picture in the cache once it is written whole; empty if it
    // does not come.
    static fs::path oneCachedPicture()
    {
        fs::path cached;
        waitUntil([&] {
            std::vector<fs::path> files;
            for (const auto &entry : fs::directory_iterator(cacheFolder())) files.push_back(entry.path());
            cached = files.size() == 1 && files[0].extension() == ".png" && pngSize(readBytes(files[0])).width != 0
                         ? files[0]
                         : fs::path();
            return !cached.empty();
        }, 30s);
        return cached;
    }
};

TEST_F(WineProgramTest, StartsAsABorderlessToolWindowAtARandomPlace)
{
    WineProcess note("Scrivlet.exe");
    const std::string window = readyNoteWindow(note.pid());
    ASSERT_FALSE(window.empty()) << note.errors();

    const Geometry geometry = geometryOf(window);
    EXPECT_EQ(geometry.width, 310);
    EXPECT_EQ(geometry.height, 310);
    EXPECT_GE(geometry.x, 10);
    EXPECT_LE(geometry.x, 900);
    EXPECT_GE(geometry.y, 10);
    EXPECT_LE(geometry.y, 500);
    // No frame around it, no taskbar button.
    EXPECT_TRUE(waitUntil([&] {
        return shell("xprop -id " + window + " _NET_FRAME_EXTENTS").ends_with("= 0, 0, 0, 0");
    })) << shell("xprop -id " + window + " _NET_FRAME_EXTENTS");
    EXPECT_NE(netWmState(window).find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << netWmState(window);

    EXPECT_TRUE(note.running());
    EXPECT_EQ(note.errors(), "");
}

TEST_F(WineProgramTest, AnUnreadableNoteIsReportedOnTheConsoleAndTheWindowComesUpEmpty)
{
    WineProcess note("Scrivlet.exe", {"notes\\missing.scrvlt"});
    ASSERT_FALSE(readyNoteWindow(note.pid()).empty()) << note.errors();
    ASSERT_TRUE(waitUntil([&] { return note.errors().ends_with("\n"); })) << note.errors();
    const std::string errors = note.errors();
    // Named from the folder it started in, and shown as the whole path.
    EXPECT_EQ(errors.rfind("scrivlet: cannot read ", 0), 0u) << errors;
    EXPECT_NE(errors.find(":/Scrivlet/notes/missing.scrvlt: "), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(note.running());
}

TEST_F(WineProgramTest, TypedTextReachesTheNoteAndSaveAsWritesItWithCrLf)
{
    const fs::path file = notesFolder() / "typed.scrvlt";
    WineProcess note("Scrivlet.exe");
    const std::string window = readyNoteWindow(note.pid());
    ASSERT_FALSE(window.empty()) << note.errors();

    ASSERT_TRUE(bringToFront(window));
    clickAt(window, textX, textY);
    typeText("hello wine");
    pressKeys("Return");
    typeText("second line");
    pressKeys("ctrl+s");
    const std::string dialog = windowOf(note.pid(), "^Save your note:$", 30s);
    ASSERT_FALSE(dialog.empty()) << note.errors();
    ASSERT_TRUE(activate(dialog));
    typeText(std::string(WineSession::programFolderWindows) + "\\notes\\typed.scrvlt");
    pressKeys("Return");
    EXPECT_TRUE(answerMessageBox(note.pid())) << note.errors();

    // The whole note at once, with the platform's line ends.
    EXPECT_EQ(readBytes(file), "<content>\r\nhello wine\r\nsecond line\r\n\r\n</content>\r\n\r\n<style>\r\n"
                               "[['1.0', 'end', ()]]\r\n</style>\r\n\r\n<images>\r\n[]\r\n</images>\r\n\r\n"
                               "<colortheme>\r\naccentyellow()\r\n</colortheme>");
    EXPECT_EQ(note.errors(), "");
}

// The same keys, on the Linux build and on the Windows build, make the same
// note; saved, it is the same file but for the line ends. Opened again on
// Windows and saved again, it is the same file again.
class RoundTripTest : public WineProgramTest {
protected:
    // An empty note in the green theme: opening it binds the window, so the
    // note is saved with Ctrl+S without a dialog.
    static constexpr const char *startingNote =
        "<content>\n\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[]\n</images>\n\n"
        "<colortheme>\naccentgreen()\n</colortheme>";

    // Types and formats the note; ends with Ctrl+S, the cursor at the end
    // and nothing selected.
    static void typeFormattedNote(const std::string &window, bool underWine)
    {
        EXPECT_TRUE(underWine ? bringToFront(window) : activate(window));
        clickAt(window, textX, textY);
        typeText("Buy milk");
        pressKeys("ctrl+shift+Left ctrl+b End Return");
        typeText("Call Bob");
        pressKeys("shift+Home ctrl+i End Return");
        typeText("Both");
        pressKeys("shift+Home ctrl+b ctrl+i End Return");
        typeText("x = 1;");
        pressKeys("shift+Home ctrl+t End Return");
        typeText("strike");
        pressKeys("shift+Home ctrl+slash ctrl+u End Return");
        typeText("https://ex.org/a");
        pressKeys("shift+Home ctrl+k ctrl+End Return");
        typeText("done");
        pressKeys("ctrl+s");
    }

    // The note as the Linux build saves it.
    static std::string savedOnLinux()
    {
        const fs::path folder = copyProgramDirectory();
        writeBytes(folder / "notes" / "trip.scrvlt", startingNote);
        std::string saved;
        {
            Program note({"notes/trip.scrvlt"}, {}, folder);
            EXPECT_TRUE(answerMessageBox(std::nullopt)) << note.errors();
            const std::string window = readyWindow(note.window(), greenAccent);
            EXPECT_FALSE(window.empty()) << note.errors();
            if (!window.empty()) {
                typeFormattedNote(window, false);
                EXPECT_TRUE(waitUntil([&] {
                    saved = readBytes(folder / "notes" / "trip.scrvlt");
                    return saved.find("done\n\n</content>") != std::string::npos;
                }, 30s)) << saved;
            }
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return saved;
    }
};

TEST_F(RoundTripTest, AFormattedNoteIsSavedAsOnLinuxWithCrLfAndOpensAgainUnchanged)
{
    const std::string onLinux = savedOnLinux();
    ASSERT_NE(onLinux.find("</colortheme>"), std::string::npos) << onLinux;
    // The keys did format the note.
    for (const char *tag : {"'bold'", "'italic'", "'boldItalic'", "'code'", "'link'"})
        EXPECT_NE(onLinux.find(tag), std::string::npos) << tag << " is not in " << onLinux;

    const fs::path file = notesFolder() / "trip.scrvlt";
    writeBytes(file, startingNote);
    std::string saved;
    {
        WineProcess note("Scrivlet.exe", {"notes\\trip.scrvlt"});
        ASSERT_TRUE(answerMessageBox(note.pid())) << note.errors();
        const std::string window = readyNoteWindow(note.pid(), greenAccent);
        ASSERT_FALSE(window.empty()) << note.errors();
        typeFormattedNote(window, true);
        EXPECT_TRUE(waitUntil([&] {
            saved = readBytes(file);
            return saved.find("done\r\n\r\n</content>") != std::string::npos;
        }, 30s)) << saved;
        EXPECT_EQ(saved, withCrLf(onLinux));
        pressKeys("ctrl+q");  // bound: quits without a question
        EXPECT_EQ(note.wait(30s), 0) << note.errors();
        EXPECT_EQ(note.errors(), "");
    }

    WineProcess again("Scrivlet.exe", {"notes\\trip.scrvlt"});
    ASSERT_TRUE(answerMessageBox(again.pid())) << again.errors();
    // Opened and saved by hand (a note nobody edits is not autosaved): the
    // file is written anew, and it is the same file.
    const std::string window = readyNoteWindow(again.pid(), greenAccent);
    ASSERT_FALSE(window.empty()) << again.errors();
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_TRUE(bringToFront(window));
    clickAt(window, textX, textY);
    pressKeys("ctrl+s");
    EXPECT_TRUE(waitUntil([&] {
        struct stat now {};
        return stat(file.c_str(), &now) == 0 && now.st_ino != before.st_ino;
    }, 30s));
    const std::string rewritten = readBytes(file);
    EXPECT_EQ(rewritten, saved);
    EXPECT_EQ(again.errors(), "");
}

TEST_F(WineProgramTest, APictureGoesThroughWicIntoTheCacheAndTheNote)
{
    for (const auto &entry : fs::directory_iterator(cacheFolder())) fs::remove(entry.path());
    const fs::path file = notesFolder() / "picture.scrvlt";
    writeBytes(file, "");
    WineProcess note("Scrivlet.exe", {"notes\\picture.scrvlt"});
    ASSERT_TRUE(answerMessageBox(note.pid())) << note.errors();
    const std::string window = readyNoteWindow(note.pid());
    ASSERT_FALSE(window.empty()) << note.errors();

    ASSERT_TRUE(bringToFront(window)) << note.errors();
    clickAt(window, textX, textY);
    clickAt(window, pictureButtonX, pictureButtonY);
    const std::string dialog = windowOf(note.pid(), "^Choose an Image:$", 30s);
    ASSERT_FALSE(dialog.empty()) << note.errors();
    ASSERT_TRUE(activate(dialog));
    typeText(std::string(WineSession::fixturesWindows) + "\\wide.jpg");  // 820 x 410
    pressKeys("Return");

    const fs::path cached = oneCachedPicture();
    ASSERT_FALSE(cached.empty());
    EXPECT_EQ(pngSize(readBytes(cached)), (PngSize{410, 205}));

    // The autosave tick records it in the bound note.
    const std::string entry = "<images>\r\n[['./res/cache_images_/" + cached.stem().string() +
                              "', '1.0', 'image1']]\r\n</images>";
    std::string saved;
    EXPECT_TRUE(waitUntil([&] {
        saved = readBytes(file);
        return saved.find(entry) != std::string::npos;
    }, 30s)) << saved;
    EXPECT_EQ(note.errors(), "");
}

TEST_F(WineProgramTest, StackingFollowsWinesForegroundWindow)
{
    WineProcess note("Scrivlet.exe");
    const std::string window = readyNoteWindow(note.pid());
    ASSERT_FALSE(window.empty()) << note.errors();

    WindowsStack probed;
    std::vector<StackedWindow> &stack = probed.windows;
    auto place = [&](const std::string &title) -> long {
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack[i].title == title) return static_cast<long>(i);
        return -1;
    };
    auto described = [&] {
        std::string text = "in front: \"" + probed.front + "\"; z-order, top first:";
        for (const StackedWindow &w : stack)
            text += std::string("\n  ") + (w.topmost ? "topmost " : "") + (w.maximised ? "maximised " : "") +
                    "\"" + w.title + "\"";
        return text;
    };
    // The note's place and flag, with `front` the window in front.
    auto onTop = [&](const std::string &front) {
        probed = windowsStack();
        const long at = place("Scrivlet");
        return probed.front == front && at == 0 && stack[0].topmost;
    };
    auto atBottom = [&](const std::string &front) {
        probed = windowsStack();
        const long at = place("Scrivlet");
        return probed.front == front && at >= 1 && at + 1 == static_cast<long>(stack.size()) && !stack[at].topmost;
    };
    auto maximised = [&](const std::string &title) {
        const long at = place(title);
        return at >= 0 && stack[at].maximised;
    };
    auto maximise = [](const std::string &id, bool on) {
        shell("wmctrl -i -r " + id + " -b " + (on ? "add" : "remove") + ",maximized_vert,maximized_horz");
    };

    // Another program in front: the note goes to the bottom.
    // Wine runs it in a process of its own, not in the one started here.
    WineProcess notepad("notepad");
    std::string notepadWindow;
    ASSERT_TRUE(waitUntil([&] {
        const auto found = windowsNamed("^Untitled - Notepad$");
        notepadWindow = found.empty() ? "" : found.front();
        return !notepadWindow.empty();
    }, 60s));
    ASSERT_TRUE(activate(notepadWindow));
    const std::string notepadTitle = "Untitled - Notepad";
    EXPECT_TRUE(waitUntil([&] { return atBottom(notepadTitle); }, 30s)) << described();

    // That program maximised: the note stays at the bottom.
    maximise(notepadWindow, true);
    EXPECT_TRUE(waitUntil([&] { return atBottom(notepadTitle) && maximised(notepadTitle); }, 30s)) << described();
    maximise(notepadWindow, false);

    // A window titled "tk" in front counts as no window: the note comes to
    // the top, always on top...
    WineProcess helper("scrivlet_windows_tests.exe", {"--window", "tk"});
    const std::string helperWindow = windowOf(helper.pid(), "^tk$");
    ASSERT_FALSE(helperWindow.empty()) << helper.errors();
    ASSERT_TRUE(activate(helperWindow));
    EXPECT_TRUE(waitUntil([&] { return onTop("tk"); }, 30s)) << described();

    // ...until that window is maximised: then the note goes to the bottom,
    // with only the maximised state changed.
    maximise(helperWindow, true);
    EXPECT_TRUE(waitUntil([&] { return atBottom("tk") && maximised("tk"); }, 30s)) << described();
    maximise(helperWindow, false);
    EXPECT_TRUE(waitUntil([&] { return onTop("tk"); }, 30s)) << described();

    // The note itself in front only gives up always-on-top.
    ASSERT_TRUE(activate(window));
    EXPECT_TRUE(waitUntil([&] {
        probed = windowsStack();
        const long at = place("Scrivlet");
        return probed.front == "Scrivlet" && at == 0 && !stack[0].topmost;
    }, 30s)) << described();
    for (int probe = 0; probe < 3; ++probe) {  // later ticks do not lower it
        probed = windowsStack();
        EXPECT_EQ(place("Scrivlet"), 0) << described();
    }
    EXPECT_EQ(note.errors(), "");
}

TEST_F(WineProgramTest, TheNewWindowButtonStartsASecondProcess)
{
    WineProcess note("Scrivlet.exe");
    const std::string first = readyNoteWindow(note.pid());
    ASSERT_FALSE(first.empty()) << note.errors();

    clickAt(first, newButtonX, newButtonY);
    std::vector<std::string> windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = windowsNamed("^Scrivlet$");
        return windows.size() == 2;
    }, 60s));
    const std::string second = windows[0] == first ? windows[1] : windows[0];
    const std::string pidOfSecond = shell("xprop -id " + second + " _NET_WM_PID | sed 's/.*= //'");
    EXPECT_FALSE(pidOfSecond.empty());
    EXPECT_NE(pidOfSecond, std::to_string(note.pid()));
    // Started by its full path beside the first one.
    EXPECT_EQ(shell("ps -o args= -p " + pidOfSecond), std::string(WineSession::programFolderWindows) + "\\Scrivlet.exe");
    EXPECT_FALSE(readyNoteWindow(std::stoi(pidOfSecond)).empty());
    EXPECT_EQ(note.errors(), "");
}

TEST_F(WineProgramTest, LinksReachTheBrowserWhole)
{
    for (const auto &entry : fs::directory_iterator(WineSession::browserRecords())) fs::remove(entry.path());
    WineProcess note("Scrivlet.exe");
    const std::string window = readyNoteWindow(note.pid());
    ASSERT_FALSE(window.empty()) << note.errors();

    ASSERT_TRUE(bringToFront(window));
    clickAt(window, textX, textY);
    typeText("https://ex.org/a?b=c&d");
    pressKeys("shift+Home ctrl+k ctrl+o End Return");
    typeText("www.ex.org/p");
    pressKeys("shift+Home ctrl+k ctrl+o");

    std::multiset<std::string> opened;
    EXPECT_TRUE(waitUntil([&] {
        opened.clear();
        for (const auto &entry : fs::directory_iterator(WineSession::browserRecords()))
            if (entry.path().extension() != ".part") opened.insert(readBytes(entry.path()));
        return opened.size() == 2;
    }, 30s)) << note.errors();
    // Each address alone, as one word; a bare "www." one as a web address.
    EXPECT_EQ(opened, (std::multiset<std::string>{std::string("https://ex.org/a?b=c&d\0", 23),
                                                   std::string("http://www.ex.org/p\0", 20)}));
}

// ---- one window per note, every note at once -------------------------------------

TEST_F(WineProgramTest, OpeningANoteThatAWindowShowsBringsThatWindowToTheFront)
{
    writeBytes(notesFolder() / "shown.scrvlt", "");
    WineProcess first("Scrivlet.exe", {"notes\\shown.scrvlt"});
    ASSERT_TRUE(answerMessageBox(first.pid())) << first.errors();
    const std::string window = readyNoteWindow(first.pid());
    ASSERT_FALSE(window.empty()) << first.errors();

    // Another program in front.
    WineProcess other("scrivlet_windows_tests.exe", {"--window", "Other program"});
    const std::string otherWindow = windowOf(other.pid(), "^Other program$");
    ASSERT_FALSE(otherWindow.empty()) << other.errors();
    ASSERT_TRUE(activate(otherWindow));
    ASSERT_TRUE(waitUntil([] { return windowsStack().front == "Other program"; }, 30s));

    // The same file by another spelling of its path: the second process
    // makes no window and ends, and the first window comes to the front.
    WineProcess second("Scrivlet.exe", {std::string(WineSession::programFolderWindows) + "\\NOTES\\..\\notes\\Shown.scrvlt"});
    EXPECT_EQ(second.wait(60s), 0) << second.errors();
    EXPECT_EQ(second.errors(), "");
    EXPECT_TRUE(waitUntil([] { return windowsStack().front == "Scrivlet"; }, 30s)) << windowsStack().front;
    EXPECT_EQ(windowsNamed("^Scrivlet$"), std::vector<std::string>{window});
    EXPECT_EQ(first.errors(), "");
}

// "Find a note" under Windows: the words narrow the list to the note that
// holds them, and Return opens it in a window of its own (another
// process); words typed there reach that note's file.
TEST_F(WineProgramTest, FindOpensTheNoteThatHoldsTheWordsInAWindowOfItsOwn)
{
    const fs::path zebra = notesFolder() / "zebra.scrvlt";
    writeBytes(zebra, withCrLf("<content>\nmind the Zebra\n\n</content>\n\n"));
    WineProcess note("Scrivlet.exe");
    const std::string window = readyNoteWindow(note.pid());
    ASSERT_FALSE(window.empty()) << note.errors();
    ASSERT_TRUE(bringToFront(window));
    clickAt(window, textX, textY);
    pressKeys("ctrl+shift+f");
    const std::string find = windowOf(note.pid(), "^Find a note$", 30s);
    ASSERT_FALSE(find.empty()) << note.errors();
    ASSERT_TRUE(activate(find));
    typeText("ZEBRA");
    pressKeys("Return");

    ASSERT_TRUE(answerMessageBox(std::nullopt)) << note.errors();
    std::string opened;
    ASSERT_TRUE(waitUntil([&] {
        for (const std::string &shown : windowsNamed("^Scrivlet$"))
            if (shown != window) opened = shown;
        return !opened.empty();
    }, 30s)) << note.errors();
    EXPECT_TRUE(windowsNamed("^Find a note$").empty());
    ASSERT_FALSE(readyWindow(opened).empty());
    EXPECT_EQ(note.errors(), "");
    // The first window goes, so that the found one is the only note window
    // and Windows' window in front tells that it is in front.
    kill(note.pid(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return windowsNamed("^Scrivlet$") == std::vector<std::string>{opened}; }, 30s));
    ASSERT_TRUE(bringToFront(opened));
    clickAt(opened, textX, textY);
    pressKeys("ctrl+End");
    typeText(" found");
    std::string saved;
    EXPECT_TRUE(waitUntil([&] {
        saved = readBytes(zebra);
        return saved.find("mind the Zebra") != std::string::npos && saved.find("found") != std::string::npos;
    }, 30s)) << saved;
}

TEST_F(WineProgramTest, HideAllHidesEveryNoteWindowAndShowAllShowsThemAgainInTheirPlaces)
{
    // One note bound to a file, one not.
    writeBytes(notesFolder() / "gathered.scrvlt", "");
    WineProcess bound("Scrivlet.exe", {"notes\\gathered.scrvlt"});
    ASSERT_TRUE(answerMessageBox(bound.pid())) << bound.errors();
    WineProcess unbound("Scrivlet.exe");
    const std::vector<std::string> windows{readyNoteWindow(bound.pid()), readyNoteWindow(unbound.pid())};
    for (const std::string &window : windows) ASSERT_FALSE(window.empty()) << bound.errors() << unbound.errors();
    std::vector<Geometry> places;
    for (const std::string &window : windows) places.push_back(geometryOf(window));

    auto noteOnScreen = [] {
        for (const StackedWindow &window : windowsStack().windows)
            if (window.title == "Scrivlet") return true;
        return false;
    };
    std::string output;
    EXPECT_EQ(runWindowsProgram("Scrivlet.exe", {"--hide-all"}, output, 60s), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_TRUE(waitUntil([] { return windowsNamed("^Scrivlet$").empty(); }, 30s));
    EXPECT_FALSE(noteOnScreen());
    // Their own stacking ticks, five a second, leave them hidden; the
    // processes go on.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(windowsNamed("^Scrivlet$").empty());
    EXPECT_FALSE(noteOnScreen());
    EXPECT_TRUE(bound.running());
    EXPECT_TRUE(unbound.running());

    EXPECT_EQ(runWindowsProgram("Scrivlet.exe", {"--show-all"}, output, 60s), 0) << output;
    EXPECT_EQ(output, "");
    std::vector<std::string> shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = windowsNamed("^Scrivlet$");
        return shown.size() == 2;
    }, 30s));
    EXPECT_TRUE(noteOnScreen());
    for (size_t i = 0; i < windows.size(); ++i) {
        const Geometry now = geometryOf(windows[i]);
        EXPECT_EQ(std::pair(now.x, now.y), std::pair(places[i].x, places[i].y)) << i;
    }
    EXPECT_EQ(bound.errors(), "");
    EXPECT_EQ(unbound.errors(), "");
}

// ---- back at the next login ---------------------------------------------------------

// The note shortcuts in the user's Startup folder.
std::vector<fs::path> startupShortcuts()
{
    std::vector<fs::path> found;
    const fs::path users = WineSession::prefix() / "drive_c" / "users";
    for (const auto &entry : fs::recursive_directory_iterator(users, fs::directory_options::skip_permission_denied))
        if (entry.path().filename().string().starts_with("scrivlet-note-")) found.push_back(entry.path());
    return found;
}

// A file of the prefix's C: drive by its Windows path.
std::string windowsPath(const fs::path &file)
{
    std::string path = "C:\\" + file.lexically_relative(WineSession::prefix() / "drive_c").string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST_F(WineProgramTest, ANoteOnScreenComesBackAtLoginThroughItsStartupShortcutAndCtrlQTakesItAway)
{
    for (const fs::path &shortcut : startupShortcuts()) fs::remove(shortcut);
    writeBytes(notesFolder() / "login.scrvlt", "");
    std::vector<fs::path> shortcuts;
    Geometry place;
    {
        WineProcess note("Scrivlet.exe", {"notes\\login.scrvlt"});
        ASSERT_TRUE(answerMessageBox(note.pid())) << note.errors();
        const std::string window = readyNoteWindow(note.pid());
        ASSERT_FALSE(window.empty()) << note.errors();
        place = geometryOf(window);
        ASSERT_TRUE(waitUntil([&] {
            shortcuts = startupShortcuts();
            return shortcuts.size() == 1 && shortcuts[0].extension() == ".lnk";
        }, 30s)) << note.errors();
        EXPECT_EQ(shortcuts[0].parent_path().filename(), "StartUp");  // as Wine spells it
        EXPECT_EQ(note.errors(), "");
    }
    // The session ends: every Windows process goes, the shortcut stays.
    WineSession::endWindowsProcesses();
    ASSERT_EQ(startupShortcuts(), shortcuts);

    // At login Windows opens what the Startup folder holds: the note comes
    // back in its place, without the box that tells an opened note.
    WineProcess login("start", {windowsPath(shortcuts[0])});
    std::vector<std::string> windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = windowsNamed("^Scrivlet$");
        return windows.size() == 1;
    }, 60s));
    const std::string window = readyWindow(windows[0]);
    ASSERT_FALSE(window.empty());
    const Geometry back = geometryOf(window);
    EXPECT_EQ(std::pair(back.x, back.y), std::pair(place.x, place.y));
    EXPECT_TRUE(windowsNamed("^ $").empty());

    // Closed on purpose, it does not come back. The keys go to its text,
    // as after a click into the note (bringToFront).
    ASSERT_TRUE(bringToFront(window));
    clickAt(window, textX, textY);
    pressKeys("ctrl+q");
    EXPECT_TRUE(waitUntil([] { return windowsNamed("^Scrivlet$").empty(); }, 30s));
    EXPECT_TRUE(waitUntil([] { return startupShortcuts().empty(); }, 30s));
}

// ---- the installer -------------------------------------------------------------------

// The prefix's user profile folder (C:\users\NAME).
fs::path userFolder()
{
    for (const auto &entry : fs::directory_iterator(WineSession::prefix() / "drive_c" / "users"))
        if (entry.path().filename() != "Public" && fs::is_directory(entry.path() / "AppData")) return entry.path();
    return {};
}

// Whether the registry key `key` has a default value holding `text`.
bool registryDefaultHolds(const std::string &key, const std::string &text)
{
    std::string output;
    return runWindowsProgram("reg", {"query", key, "/ve"}, output, 60s) == 0 && output.find(text) != std::string::npos;
}

TEST_F(WineProgramTest, TheInstallerInstallsForTheUserAndTheUninstallerTakesAllButTheNotesAway)
{
    ASSERT_TRUE(fs::exists(WineSession::installerFolder() / "Scrivlet-setup.exe"))
        << "the Windows build made no installer";
    const fs::path user = userFolder();
    ASSERT_FALSE(user.empty());
    const fs::path installed = user / "AppData" / "Local" / "Programs" / "Scrivlet";
    const fs::path menuEntry = user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
                               "Scrivlet.lnk";
    const std::string fileType = "HKCU\\Software\\Classes\\.scrvlt";
    const std::string openCommand = "HKCU\\Software\\Classes\\Scrivlet.Note\\shell\\open\\command";

    std::string output;
    ASSERT_EQ(runWindowsProgram(WineSession::installerWindows, {"/S"}, output, 120s), 0) << output;
    for (const char *part : {"Scrivlet.exe", "tk86.dll", "help.html", "res/images", "res/scrivlet.ico",
                             "lib/tk8.6", "Uninstall.exe"})
        EXPECT_TRUE(fs::exists(installed / part)) << part;
    EXPECT_TRUE(fs::is_directory(installed / "notes"));
    EXPECT_TRUE(fs::is_empty(installed / "notes"));
    EXPECT_TRUE(fs::exists(menuEntry));
    EXPECT_TRUE(registryDefaultHolds(fileType, "Scrivlet.Note"));
    EXPECT_TRUE(registryDefaultHolds(openCommand, "\\Programs\\Scrivlet\\Scrivlet.exe\" \"%1\""));
    EXPECT_TRUE(registryDefaultHolds("HKCU\\Software\\Classes\\Scrivlet.Note\\DefaultIcon", "scrivlet.ico"));

    // A note opened through the shell opens in the installed program.
    // Windows' HKEY_CLASSES_ROOT shows the user's own classes
    // (HKCU\Software\Classes) over the machine's; Wine's shows only the
    // machine's, so the test puts the user's keys there, as Windows shows them.
    for (const char *key : {"\\.scrvlt", "\\Scrivlet.Note"})
        ASSERT_EQ(runWindowsProgram("reg", {"copy", std::string("HKCU\\Software\\Classes") + key,
                                            std::string("HKLM\\Software\\Classes") + key, "/s", "/f"},
                                    output, 60s),
                  0)
            << output;
    writeBytes(WineSession::fixtures() / "through the shell.scrvlt", "");
    WineProcess shellOpen("start", {std::string(WineSession::fixturesWindows) + "\\through the shell.scrvlt"});
    ASSERT_TRUE(answerMessageBox(std::nullopt));
    std::vector<std::string> windows;
    ASSERT_TRUE(waitUntil([&] {
        windows = windowsNamed("^Scrivlet$");
        return windows.size() == 1;
    }, 60s));
    EXPECT_FALSE(readyWindow(windows[0]).empty());
    const std::string pid = shell("xprop -id " + windows[0] + " _NET_WM_PID | sed 's/.*= //'");
    const std::string started = shell("ps -o args= -p " + pid);
    EXPECT_NE(started.find("\\Programs\\Scrivlet\\Scrivlet.exe"), std::string::npos) << started;
    EXPECT_NE(started.find("through the shell.scrvlt"), std::string::npos) << started;
    WineSession::endWindowsProcesses();

    // The uninstaller takes the program away and leaves the notes.
    writeBytes(installed / "notes" / "kept.scrvlt", "kept");
    WineProcess uninstall(windowsPath(installed / "Uninstall.exe"), {"/S"});
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(installed / "Uninstall.exe") && !fs::exists(menuEntry); }, 120s));
    for (const char *part : {"Scrivlet.exe", "tk86.dll", "help.html", "res/images", "res/scrivlet.ico", "lib"})
        EXPECT_FALSE(fs::exists(installed / part)) << part;
    EXPECT_FALSE(registryDefaultHolds(fileType, "Scrivlet.Note"));
    EXPECT_FALSE(registryDefaultHolds(openCommand, "Scrivlet.exe"));
    EXPECT_EQ(readBytes(installed / "notes" / "kept.scrvlt"), "kept");
    for (const char *key : {"\\.scrvlt", "\\Scrivlet.Note"})
        runWindowsProgram("reg", {"delete", std::string("HKLM\\Software\\Classes") + key, "/f"}, output, 60s);
}

// Files dragged from a Linux program: Wine turns the XDND drop into an OLE
// drop on the note window. A picture goes into the note where it was
// dropped; a text file is refused, and the source learns it.
TEST_F(WineProgramTest, APictureDroppedFromALinuxProgramGoesIntoTheNote)
{
    for (const auto &entry : fs::directory_iterator(cacheFolder())) fs::remove(entry.path());
    const fs::path file = notesFolder() / "dropped.scrvlt";
    writeBytes(file, withCrLf("<content>\nfirst line\nsecond\n\n</content>\n\n"));
    WineProcess note("Scrivlet.exe", {"notes\\dropped.scrvlt"});
    ASSERT_TRUE(answerMessageBox(note.pid())) << note.errors();
    const std::string window = readyNoteWindow(note.pid());
    ASSERT_FALSE(window.empty()) << note.errors();
    // The source's files lie on the C: drive: the prefix has no other.
    const fs::path dragged = WineSession::prefix() / "drive_c" / "dragged";
    fs::create_directories(dragged);
    writeBytes(dragged / "list.txt", "milk\n");

    {
        DragSource source(dragged, {dragged / "list.txt"});
        ASSERT_TRUE(source.ready()) << source.output();
        EXPECT_EQ(source.dragTo(window, textX, textY, false), "refused") << source.output() << note.errors();
    }
    DragSource source(dragged, {WineSession::fixtures() / "wide.jpg"});  // 820 x 410
    ASSERT_TRUE(source.ready()) << source.output();
    // Below the text: the end of the last line.
    EXPECT_EQ(source.dragTo(window, textX, textY + 120, true), "dropped") << source.output() << note.errors();

    const fs::path cached = oneCachedPicture();
    ASSERT_FALSE(cached.empty()) << note.errors();
    EXPECT_EQ(pngSize(readBytes(cached)), (PngSize{410, 205}));
    const std::string entry = "<images>\r\n[['./res/cache_images_/" + cached.stem().string() +
                              "', '2.6', 'image1']]\r\n</images>";
    std::string saved;
    EXPECT_TRUE(waitUntil([&] {
        saved = readBytes(file);
        return saved.find(entry) != std::string::npos;
    }, 30s)) << saved;
    EXPECT_EQ(note.errors(), "");
}

// Two note windows (two processes) and the Windows clipboard: a bold word
// copied in one arrives bold in the other, and a bitmap that a screenshot
// tool leaves on the clipboard goes in as a picture.
TEST_F(WineProgramTest, FormattedTextGoesFromNoteToNoteAndABitmapIsPastedAsAPicture)
{
    for (const auto &entry : fs::directory_iterator(cacheFolder())) fs::remove(entry.path());
    const fs::path from = notesFolder() / "copied.scrvlt", to = notesFolder() / "pasted.scrvlt";
    writeBytes(from, withCrLf("<content>\nplain bold\n\n</content>\n\n"));
    writeBytes(to, withCrLf("<content>\nto \n\n</content>\n\n"));

    WineProcess source("Scrivlet.exe", {"notes\\copied.scrvlt"});
    ASSERT_TRUE(answerMessageBox(source.pid())) << source.errors();
    const std::string sourceWindow = readyNoteWindow(source.pid());
    ASSERT_FALSE(sourceWindow.empty()) << source.errors();
    ASSERT_TRUE(bringToFront(sourceWindow));
    clickAt(sourceWindow, textX, textY);
    pressKeys("ctrl+Home End ctrl+shift+Left ctrl+b ctrl+c");
    std::string copied;
    ASSERT_TRUE(waitUntil([&] {
        copied = readBytes(from);
        return copied.find("['1.6', '1.10', ('sel', 'bold')]") != std::string::npos;
    }, 30s)) << copied << source.errors();

    WineProcess target("Scrivlet.exe", {"notes\\pasted.scrvlt"});
    ASSERT_TRUE(answerMessageBox(target.pid())) << target.errors();
    const std::string targetWindow = readyNoteWindow(target.pid());
    ASSERT_FALSE(targetWindow.empty()) << target.errors();
    ASSERT_TRUE(bringToFront(targetWindow));
    clickAt(targetWindow, textX, textY);
    pressKeys("ctrl+Home End ctrl+v");
    std::string saved;
    EXPECT_TRUE(waitUntil([&] {
        saved = readBytes(to);
        return saved.find("['1.3', '1.7', ('bold',)]") != std::string::npos;
    }, 30s)) << saved << target.errors();
    EXPECT_NE(saved.find("<content>\r\nto bold\r\n"), std::string::npos) << saved;

    std::string output;
    ASSERT_EQ(runWindowsProgram("scrivlet_windows_tests.exe", {"--put-bitmap", "40", "30"}, output, 60s), 0) << output;
    pressKeys("ctrl+v");
    const fs::path cached = oneCachedPicture();
    ASSERT_FALSE(cached.empty()) << target.errors();
    EXPECT_EQ(pngSize(readBytes(cached)), (PngSize{40, 30}));
    const std::string entry = "[['./res/cache_images_/" + cached.stem().string() + "', '1.7', 'image1']]";
    EXPECT_TRUE(waitUntil([&] {
        saved = readBytes(to);
        return saved.find(entry) != std::string::npos;
    }, 30s)) << saved;
    EXPECT_EQ(source.errors(), "");
    EXPECT_EQ(target.errors(), "");
}

// Syncthing's way, under Windows: the other version renamed over an open
// note with no unsaved words. The window takes it in place (its theme too,
// which shows on screen), and words typed then join it in the same file.
TEST_F(WineProgramTest, ANoteReplacedFromOutsideIsTakenInPlaceByItsWindow)
{
    auto note = [](const std::string &content, const std::string &theme) {
        return withCrLf("<content>\n" + content + "\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n"
                        "<images>\n[]\n</images>\n\n<colortheme>\n" + theme + "\n</colortheme>");
    };
    const fs::path file = notesFolder() / "synced.scrvlt";
    writeBytes(file, note("first", "accentyellow()"));
    WineProcess process("Scrivlet.exe", {"notes\\synced.scrvlt"});
    ASSERT_TRUE(answerMessageBox(process.pid())) << process.errors();
    const std::string window = readyNoteWindow(process.pid());
    ASSERT_FALSE(window.empty()) << process.errors();

    const fs::path temporary = notesFolder() / ".syncthing.synced.scrvlt.tmp";
    writeBytes(temporary, note("from elsewhere", "accentgreen()"));
    fs::rename(temporary, file);
    ASSERT_TRUE(waitUntil([&] { return pixelOf(window, titleBarX, titleBarY) == greenAccent; }, 30s))
        << process.errors();

    ASSERT_TRUE(bringToFront(window));
    clickAt(window, textX, textY);
    pressKeys("ctrl+Home End");
    typeText(" and mine");
    std::string saved;
    EXPECT_TRUE(waitUntil([&] {
        saved = readBytes(file);
        return saved.find("from elsewhere and mine\r\n") != std::string::npos;
    }, 30s)) << saved << process.errors();
    EXPECT_NE(saved.find("accentgreen()"), std::string::npos) << saved;
    for (const auto &entry : fs::directory_iterator(notesFolder()))
        EXPECT_EQ(entry.path().filename().string().find("synced ("), std::string::npos) << entry.path();
    EXPECT_EQ(process.errors(), "");
}

}  // namespace
}  // namespace winesuite

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new winesuite::WineEnvironment);
    return RUN_ALL_TESTS();
}
