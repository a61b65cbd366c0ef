// The end of a desktop session on the real program: the X server going
// away under the notes, many notes ending at once, a notes folder that
// refuses the rescue, the X session manager, and the notes coming back at
// the next login where they were.
#include "tests/support/desktop.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A scratch folder, removed however the test ends.
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("scrivlet-session-" + std::to_string(std::random_device{}()));
    Scratch() { fs::create_directories(path); }
    Scratch(const Scratch &) = delete;
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A scratch program directory, removed however the test ends.
struct ProgramCopy {
    fs::path dir = copyProgramDirectory();
    ProgramCopy() = default;
    ProgramCopy(const ProgramCopy &) = delete;
    ~ProgramCopy()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

std::string writtenNote(const std::string &content)
{
    return "<content>\n" + content + "\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n"
           "<images>\n[]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
}

void type(const std::string &text) { shell("xdotool type --delay 20 " + shellQuote(text)); }

// Types into a fresh window (no open message), or into one that opened a
// note (its message dismissed first).
bool typeInto(Program &program, const std::string &text, bool opened)
{
    const std::string window = program.window();
    if (window.empty()) return false;
    if (opened && !dismissMessage(program)) return false;
    focusTextArea(window);
    shell("xdotool key ctrl+End");
    type(text);
    return true;
}

// Every regular note file under `folder` and what it holds.
std::map<std::string, std::string> notesIn(const fs::path &folder)
{
    std::map<std::string, std::string> notes;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".scrvlt") notes[entry.path().filename().string()] = readBytes(entry.path());
    return notes;
}

// A program whose output goes to a scratch folder of its own, so that
// several can share one program directory (and its notes folder).
std::unique_ptr<Program> startIn(const ProgramCopy &copy, const Scratch &scratch, const std::string &name,
                                 std::vector<std::string> args, std::vector<std::string> environment = {})
{
    const fs::path output = scratch.path / name;
    fs::create_directories(output);
    std::vector<std::string> command{(copy.dir / "scrivlet").string()};
    command.insert(command.end(), args.begin(), args.end());
    environment.push_back("XDG_CONFIG_HOME=" + (scratch.path / "config").string());
    return std::make_unique<Program>(command, output, environment);
}

// Puts a note's window in a column of its own along the top of the screen.
// New notes open at one place, and a click meant for the newest would land
// on an earlier one still above it.
void placeAside(Program &program, int slot)
{
    const std::string window = program.window();
    if (!window.empty()) shell("xdotool windowmove --sync " + window + " " + std::to_string(10 + 320 * slot) + " 10");
}

// The lines a note wrote to stderr as its own (Xlib's and xsm's are not).
std::vector<std::string> ourLines(const std::string &errors)
{
    std::istringstream lines(errors);
    std::vector<std::string> ours;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("scrivlet: ", 0) == 0) ours.push_back(line);
    return ours;
}

void endAll(std::vector<std::unique_ptr<Program>> &programs, int signal)
{
    shell("xdotool sleep 0.3");  // the last keys reach the notes first
    for (auto &program : programs) kill(program->pid(), signal);
    for (auto &program : programs) EXPECT_TRUE(program->wait(30s).has_value()) << program->errors();
}

}  // namespace

// The X server goes (logout, or XWayland ending) while a bound note has
// edits not yet saved and an unbound note holds text: both are kept.
TEST(DisplayLost, KillingTheXServerKeepsEveryNote)
{
    PrivateDesktop desktop(commonWindowManagers().front());
    const ProgramCopy copy;
    const Scratch scratch;
    const fs::path note = copy.dir / "notes" / "bound.scrvlt";
    writeBytes(note, writtenNote("start"));
    std::vector<std::unique_ptr<Program>> programs;
    programs.push_back(startIn(copy, scratch, "bound", {note.string()}));
    placeAside(*programs[0], 0);
    ASSERT_TRUE(typeInto(*programs[0], " and fresh edits", true)) << programs[0]->errors();
    programs.push_back(startIn(copy, scratch, "unbound", {}));
    placeAside(*programs[1], 1);
    ASSERT_TRUE(typeInto(*programs[1], "never saved", false)) << programs[1]->errors();
    shell("xdotool sleep 0.3");
    kill(desktop.serverPid(), SIGKILL);
    for (auto &program : programs) EXPECT_TRUE(program->wait(20s).has_value()) << program->errors();

    EXPECT_EQ(readBytes(note), writtenNote("start and fresh edits")) << programs[0]->errors();
    const auto notes = notesIn(copy.dir / "notes");
    ASSERT_EQ(notes.size(), 2u) << programs[1]->errors();
    const auto rescued = std::find_if(notes.begin(), notes.end(), [](const auto &n) { return n.first != "bound.scrvlt"; });
    EXPECT_TRUE(std::regex_match(rescued->first, std::regex(R"(rescued .*\.scrvlt)"))) << rescued->first;
    EXPECT_EQ(rescued->second, writtenNote("never saved"));
    EXPECT_NE(programs[1]->errors().find("the unsaved note was rescued as " + (copy.dir / "notes" / rescued->first).string()),
              std::string::npos)
        << programs[1]->errors();
    // Nothing else is reported as failing: what needs the display is not
    // attempted once it is gone (Xlib's own lines name the lost display).
    for (std::size_t i = 0; i < programs.size(); ++i)
        EXPECT_EQ(ourLines(programs[i]->errors()).size(), i == 1 ? 1u : 0u) << programs[i]->errors();
}

// A logout ends every note with SIGTERM in the same instant.
TEST(SessionEnd, FiveUnsavedNotesEndingAtOnceEachKeepAFile)
{
    const ProgramCopy copy;
    const Scratch scratch;
    std::vector<std::unique_ptr<Program>> programs;
    std::set<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        programs.push_back(startIn(copy, scratch, "note" + std::to_string(i), {}));
        ASSERT_FALSE(programs.back()->window().empty()) << programs.back()->errors();
        placeAside(*programs.back(), i);
        const std::string text = "unsaved note " + std::to_string(i);
        ASSERT_TRUE(typeInto(*programs.back(), text, false)) << programs.back()->errors();
        expected.insert(writtenNote(text));
    }
    endAll(programs, SIGTERM);
    std::set<std::string> kept;
    for (const auto &[name, bytes] : notesIn(copy.dir / "notes")) kept.insert(bytes);
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(notesIn(copy.dir / "notes").size(), 5u);
}

// Four windows on one file, each with edits of its own, end at once: the
// file holds one window's note and each other window's goes into a
// conflict copy of its own. On one display a second window on a file only
// brings the first to the front, so each window is on a display of its own,
// as when one user's notes folder is open in several sessions.
TEST(SessionEnd, FourWindowsOnOneFileEndingAtOnceLoseNoEdit)
{
    const ProgramCopy copy;
    const Scratch scratch;
    const fs::path note = copy.dir / "notes" / "shared.scrvlt";
    writeBytes(note, writtenNote("shared"));
    // Each private desktop puts back the display that was current when it
    // started; the loop below moves between them, so the test's own display
    // is put back here, after every desktop has gone.
    const std::string ownDisplay = std::getenv("DISPLAY");
    struct PutBack {
        std::string display;
        ~PutBack() { setenv("DISPLAY", display.c_str(), 1); }
    } putBack{ownDisplay};
    std::vector<std::unique_ptr<PrivateDesktop>> desktops;
    std::vector<std::unique_ptr<Program>> programs;
    for (int i = 0; i < 4; ++i) {
        desktops.push_back(std::make_unique<PrivateDesktop>(commonWindowManagers().front()));
        programs.push_back(startIn(copy, scratch, "window" + std::to_string(i), {note.string()}));
        ASSERT_FALSE(programs.back()->window().empty()) << programs.back()->errors();
        ASSERT_TRUE(dismissMessage(*programs.back())) << programs.back()->errors();
    }
    // Every window has read the file before any edits it.
    for (int i = 0; i < 4; ++i) {
        setenv("DISPLAY", desktops[i]->display().c_str(), 1);
        focusTextArea(programs[i]->window());
        shell("xdotool key ctrl+End");
        type(" edit" + std::to_string(i));
    }
    endAll(programs, SIGTERM);
    const auto notes = notesIn(copy.dir / "notes");
    std::string all;
    for (const auto &[name, bytes] : notes) all += name + ":\n" + bytes + "\n";
    ASSERT_EQ(notes.size(), 4u) << all;
    EXPECT_TRUE(notes.count("shared.scrvlt")) << all;
    std::set<std::string> kept;
    for (const auto &[name, bytes] : notes) {
        if (name != "shared.scrvlt")
            EXPECT_TRUE(std::regex_match(name, std::regex(R"(shared \(conflict .*\)( \d+)?\.scrvlt)"))) << name;
        kept.insert(bytes);
    }
    std::set<std::string> expected;
    for (int i = 0; i < 4; ++i) expected.insert(writtenNote("shared edit" + std::to_string(i)));
    EXPECT_EQ(kept, expected) << all;
}

// A notes folder that cannot take the rescue sends it to the data folder,
// and the message says where it went.
TEST(Rescue, ANotesFolderThatRefusesSendsTheNoteToTheDataFolder)
{
    const struct {
        const char *name;
        std::function<void(const fs::path &notes)> spoil;
    } cases[] = {
        {"missing", [](const fs::path &notes) { fs::remove_all(notes); }},
        {"a plain file", [](const fs::path &notes) { fs::remove_all(notes); writeBytes(notes, "x"); }},
        {"a dangling link", [](const fs::path &notes) { fs::remove_all(notes); fs::create_symlink("/nonexistent/notes", notes); }},
        {"read-only", [](const fs::path &notes) { fs::permissions(notes, fs::perms::owner_read | fs::perms::owner_exec); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "read-only" && geteuid() == 0) continue;  // the superuser writes there anyway
        const ProgramCopy copy;
        const Scratch scratch;
        c.spoil(copy.dir / "notes");
        std::vector<std::unique_ptr<Program>> programs;
        programs.push_back(startIn(copy, scratch, "note", {}, {"XDG_DATA_HOME=" + (scratch.path / "data").string()}));
        ASSERT_TRUE(typeInto(*programs[0], "somewhere safe", false)) << programs[0]->errors();
        endAll(programs, SIGTERM);
        const auto notes = notesIn(scratch.path / "data" / "scrivlet");
        ASSERT_EQ(notes.size(), 1u) << programs[0]->errors();
        EXPECT_EQ(notes.begin()->second, writtenNote("somewhere safe"));
        EXPECT_NE(programs[0]->errors().find("the unsaved note was rescued as " +
                                             (scratch.path / "data" / "scrivlet" / notes.begin()->first).string() +
                                             " (cannot write " + (copy.dir / "notes").string() + "/"),
                  std::string::npos)
            << programs[0]->errors();
        std::error_code ignored;
        fs::permissions(copy.dir / "notes", fs::perms::owner_all, ignored);
    }
}

// Nowhere takes it: the whole note goes to stderr.
TEST(Rescue, WhenNothingTakesTheNoteItsTextGoesToStderr)
{
    const ProgramCopy copy;
    const Scratch scratch;
    fs::remove_all(copy.dir / "notes");
    writeBytes(copy.dir / "notes", "a file, not a folder");
    std::vector<std::unique_ptr<Program>> programs;
    programs.push_back(startIn(copy, scratch, "note", {}, {"XDG_DATA_HOME=/dev/null/data", "HOME=/dev/null"}));
    ASSERT_TRUE(typeInto(*programs[0], "last resort", false)) << programs[0]->errors();
    endAll(programs, SIGTERM);
    const std::string errors = programs[0]->errors();
    EXPECT_NE(errors.find("scrivlet: cannot rescue the unsaved note anywhere ("), std::string::npos) << errors;
    EXPECT_NE(errors.find("-----\n" + writtenNote("last resort") + "\n-----\n"), std::string::npos) << errors;
}

// The session ends while the message about a failed autosave is up (the
// note's folder went away): the note is rescued, and the message, which
// goes with the window, adds no line of its own.
TEST(Rescue, ASessionEndingUnderAFailureMessageRescuesTheNoteQuietly)
{
    const ProgramCopy copy;
    const Scratch scratch;
    const fs::path away = scratch.path / "away";
    fs::create_directories(away);
    writeBytes(away / "n.scrvlt", writtenNote("n"));
    std::vector<std::unique_ptr<Program>> programs;
    programs.push_back(startIn(copy, scratch, "note", {(away / "n.scrvlt").string()}));
    ASSERT_TRUE(typeInto(*programs[0], " edited", true)) << programs[0]->errors();
    fs::remove_all(away);
    ASSERT_TRUE(waitUntil([] { return !shownMessage().empty(); }, 10s))
        << programs[0]->errors();
    endAll(programs, SIGTERM);
    const auto notes = notesIn(copy.dir / "notes");
    ASSERT_EQ(notes.size(), 1u) << programs[0]->errors();
    EXPECT_EQ(notes.begin()->second, writtenNote("n edited"));
    const std::vector<std::string> lines = ourLines(programs[0]->errors());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("rescued as " + (copy.dir / "notes" / notes.begin()->first).string()), std::string::npos)
        << programs[0]->errors();
    for (const std::string &line : lines)
        EXPECT_TRUE(line.find(away.string()) != std::string::npos || line.find("rescued as") != std::string::npos)
            << line;
}

// A note started from another (the + button) leads a session of its own,
// so a Ctrl+C in the first one's terminal does not reach it.
TEST(Children, ANewNoteLeadsASessionOfItsOwn)
{
    Program parent;
    const std::string window = parent.window();
    ASSERT_FALSE(window.empty()) << parent.errors();
    clickWindow(window, 20, 15);  // the + button
    std::string child;
    ASSERT_TRUE(waitUntil([&] { return !(child = shell("pgrep -P " + std::to_string(parent.pid()) + " | head -n1")).empty(); }));
    const std::string session = shell("ps -o sid= -p " + child + " | tr -d ' '");
    EXPECT_EQ(session, child);
    kill(parent.pid(), SIGINT);
    EXPECT_TRUE(parent.wait(20s).has_value());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(kill(std::stoi(child), 0), 0) << "the new note ended with the first";
    kill(std::stoi(child), SIGTERM);
}

namespace {

struct ShownNote {
    pid_t pid;
    std::string commandLine;  // the words, each followed by a space
    int x, y;
};

// The note windows on the display, with their processes' command lines.
std::vector<ShownNote> shownNotes()
{
    std::vector<ShownNote> notes;
    std::istringstream ids(shell("xdotool search --onlyvisible --name '^Scrivlet$' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        ShownNote note{};
        note.pid = std::atoi(shell("xdotool getwindowpid " + id + " 2>/dev/null").c_str());
        for (char c : readBytes("/proc/" + std::to_string(note.pid) + "/cmdline")) note.commandLine += c ? c : ' ';
        note.x = std::atoi(shell("xwininfo -id " + id + " | sed -n 's/.*Absolute upper-left X: *//p'").c_str());
        note.y = std::atoi(shell("xwininfo -id " + id + " | sed -n 's/.*Absolute upper-left Y: *//p'").c_str());
        notes.push_back(note);
    }
    return notes;
}

std::pair<int, int> placeOf(const std::string &window)
{
    return {std::atoi(shell("xwininfo -id " + window + " | sed -n 's/.*Absolute upper-left X: *//p'").c_str()),
            std::atoi(shell("xwininfo -id " + window + " | sed -n 's/.*Absolute upper-left Y: *//p'").c_str())};
}

// A pop-up menu that the X client owning `window` shows (a mapped
// override-redirect child of the root with the client's resource base), or
// empty. The base is the id's bits above the server's 21-bit client mask.
std::string shownPopupOf(const std::string &window)
{
    constexpr unsigned long clientMask = 0x1fffff;
    const unsigned long base = std::stoul(window) & ~clientMask;
    std::istringstream children(shell("xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p'"));
    for (std::string id; std::getline(children, id);) {
        if ((std::stoul(id, nullptr, 16) & ~clientMask) != base) continue;
        const std::string info = shell("xwininfo -id " + id);
        if (info.find("IsViewable") != std::string::npos && info.find("Override Redirect State: yes") != std::string::npos)
            return id;
    }
    return {};
}

}  // namespace

// Logout (SIGTERM to every note) and login (a new X server, each autostart
// entry run as a desktop runs it): every note comes back at its place,
// bound to its file or to the file it was rescued into; a note closed on
// purpose stays closed; a note left mostly off the screen comes back
// wholly on it.
TEST(Login, NotesComeBackWhereTheyWere)
{
    const ProgramCopy copy;
    const Scratch scratch;
    const fs::path notes = copy.dir / "notes";
    for (const char *name : {"kept.scrvlt", "closed.scrvlt", "off screen.scrvlt"})
        writeBytes(notes / name, writtenNote(name));
    const fs::path entries = scratch.path / "config" / "autostart";
    std::pair<int, int> keptPlace;
    {
        PrivateDesktop session(commonWindowManagers().front());
        std::vector<std::unique_ptr<Program>> programs;
        programs.push_back(startIn(copy, scratch, "kept", {(notes / "kept.scrvlt").string()}));
        placeAside(*programs.back(), 0);
        ASSERT_TRUE(typeInto(*programs.back(), " and more", true)) << programs.back()->errors();
        keptPlace = placeOf(programs.back()->window());
        programs.push_back(startIn(copy, scratch, "unbound", {}));
        placeAside(*programs.back(), 1);
        ASSERT_TRUE(typeInto(*programs.back(), "rescued at logout", false)) << programs.back()->errors();
        programs.push_back(startIn(copy, scratch, "off", {(notes / "off screen.scrvlt").string()}));
        placeAside(*programs.back(), 2);
        const std::string off = programs.back()->window();
        ASSERT_TRUE(dismissMessage(*programs.back())) << programs.back()->errors();
        // Dragged by the title bar until little of it is left on the screen.
        shell("xdotool mousemove --sync --window " + off + " 200 8 mousedown 1 sleep 0.2 mousemove 900 700 sleep 0.2 "
              "mousemove 1599 1199 sleep 0.3 mouseup 1");
        ASSERT_TRUE(waitUntil([&] { return placeOf(off).second > 1000; })) << placeOf(off).second;
        {
            Program closed({(copy.dir / "scrivlet").string(), (notes / "closed.scrvlt").string()}, scratch.path,
                           {"XDG_CONFIG_HOME=" + (scratch.path / "config").string()});
            placeAside(closed, 3);
            ASSERT_TRUE(typeInto(closed, " closed", true)) << closed.errors();
            ASSERT_EQ(std::distance(fs::directory_iterator(entries), fs::directory_iterator()), 3);
            // The autosave shows that the keys reached this note; Ctrl+Q
            // then goes to it with its window surely active again.
            const fs::path file = notes / "closed.scrvlt";
            ASSERT_TRUE(waitUntil([&] { return readBytes(file) == writtenNote("closed.scrvlt closed"); }, 10s))
                << readBytes(file) << closed.errors();
            focusTextArea(closed.window());
            const auto active = [] { return shell("xdotool getactivewindow getwindowpid getwindowname 2>&1"); };
            const std::string activeBefore = active();
            shell("xdotool key ctrl+q");
            EXPECT_EQ(closed.wait(20s), 0) << "note " << closed.pid() << "; active before Ctrl+Q: " << activeBefore
                                           << "active now: " << active() << closed.errors();
        }
        ASSERT_EQ(std::distance(fs::directory_iterator(entries), fs::directory_iterator()), 2);
        endAll(programs, SIGTERM);
        std::string told;
        for (const auto &entry : fs::directory_iterator(entries)) told += entry.path().filename().string() + "\n";
        for (auto &program : programs) told += program->errors();
        ASSERT_EQ(std::distance(fs::directory_iterator(entries), fs::directory_iterator()), 3) << told;
    }
    const auto kept = notesIn(notes);
    EXPECT_EQ(kept.at("kept.scrvlt"), writtenNote("kept.scrvlt and more"));
    EXPECT_EQ(kept.at("closed.scrvlt"), writtenNote("closed.scrvlt closed"));
    std::string rescued;
    for (const auto &[name, bytes] : kept)
        if (name.rfind("rescued ", 0) == 0) rescued = name;
    ASSERT_FALSE(rescued.empty());

    PrivateDesktop login(commonWindowManagers().front());
    fs::create_directories(scratch.path / "no-system-entries");
    shell("XDG_CONFIG_HOME=" + shellQuote((scratch.path / "config").string()) +
          " XDG_CONFIG_DIRS=" + shellQuote((scratch.path / "no-system-entries").string()) + " dex --autostart >" +
          shellQuote((scratch.path / "dex.log").string()) + " 2>&1");
    std::vector<ShownNote> shown;
    EXPECT_TRUE(waitUntil([&] { return (shown = shownNotes()).size() >= 3; }, 30s)) << readBytes(scratch.path / "dex.log");
    std::this_thread::sleep_for(1s);
    shown = shownNotes();
    // They come back quietly: no message that a note was opened.
    EXPECT_FALSE(waitUntil([] { return !shownMessage().empty(); }, 2s)) << shownMessage();
    std::map<std::string, ShownNote> byNote;
    for (const ShownNote &note : shown) {
        for (const std::string name : {"kept.scrvlt", "closed.scrvlt", "off screen.scrvlt", rescued.c_str()})
            if (note.commandLine.find((notes / name).string() + " ") != std::string::npos) byNote[name] = note;
    }
    for (const ShownNote &note : shown) kill(note.pid, SIGKILL);
    EXPECT_EQ(shown.size(), 3u);
    ASSERT_TRUE(byNote.count("kept.scrvlt"));
    EXPECT_EQ(std::make_pair(byNote["kept.scrvlt"].x, byNote["kept.scrvlt"].y), keptPlace);
    EXPECT_TRUE(byNote.count(rescued));
    EXPECT_FALSE(byNote.count("closed.scrvlt"));
    ASSERT_TRUE(byNote.count("off screen.scrvlt"));
    // Moved the least that puts it wholly on the 1600 x 1200 screen.
    EXPECT_EQ(byNote["off screen.scrvlt"].y, 1200 - 310);
    EXPECT_LE(byNote["off screen.scrvlt"].x, 1600 - 310);
}

// A real X session manager (xsm) runs the session: the notes register with
// it, and its shutdown (save, then die) keeps every note and ends them.
TEST(SessionManager, XsmShutdownSavesTheNotesAndEndsThem)
{
    PrivateDesktop desktop(commonWindowManagers().front());
    const ProgramCopy copy;
    const Scratch scratch;
    const fs::path home = scratch.path / "home";
    fs::create_directories(home);
    // xsm runs each line of .xsmstartup at its start: this one tells the
    // test where the manager listens.
    writeBytes(home / ".xsmstartup", "sh -c 'echo \"$SESSION_MANAGER\" > " + (scratch.path / "manager").string() + "'\n");
    const pid_t manager = spawnQuiet({"xsm"}, {"HOME=" + home.string()});
    std::string address;
    ASSERT_TRUE(waitUntil([&] { return !(address = readBytes(scratch.path / "manager")).empty(); }, 20s));
    address.erase(address.find_last_not_of('\n') + 1);
    const std::vector<std::string> session{"SESSION_MANAGER=" + address, "HOME=" + home.string()};

    const fs::path note = copy.dir / "notes" / "managed.scrvlt";
    writeBytes(note, writtenNote("managed"));
    std::vector<std::unique_ptr<Program>> programs;
    // The notes along the top, away from xsm's windows in the middle of the
    // screen, so that no click meant for xsm lands on a note.
    programs.push_back(startIn(copy, scratch, "bound", {note.string()}, session));
    placeAside(*programs.back(), 0);
    ASSERT_TRUE(typeInto(*programs.back(), " and edited", true)) << programs.back()->errors();
    programs.push_back(startIn(copy, scratch, "unbound", {}, session));
    placeAside(*programs.back(), 1);
    ASSERT_TRUE(typeInto(*programs.back(), "saved by the manager", false)) << programs.back()->errors();
    shell("xdotool sleep 0.3");

    // Shutdown, With Checkpoint, a session name, then the dialog's Shutdown.
    const std::string main = shell("xdotool search --onlyvisible --name '^xsm: ' 2>/dev/null | head -n1");
    ASSERT_FALSE(main.empty());
    // xsm's window in front first (a note may cover its menu). The menu is
    // chosen the way a hand does it: press, wait for the menu to show,
    // move onto "With Checkpoint" and release there. A choice that a busy
    // machine lost is made again.
    std::string dialog;
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        shell("xdotool windowactivate --sync " + main + " 2>/dev/null");
        shell("xdotool mousemove --sync --window " + main + " 140 48 mousedown 1");
        std::string menu;
        if (waitUntil([&] { return !(menu = shownPopupOf(main)).empty(); }, 5s)) {
            const auto [x, y] = placeOf(menu);
            shell("xdotool sleep 0.2 mousemove --sync " + std::to_string(x + 30) + " " + std::to_string(y + 8) +
                  " sleep 0.2 mousemove --sync " + std::to_string(x + 32) + " " + std::to_string(y + 10) + " sleep 0.3");
        }
        shell("xdotool mouseup 1");
        shown = waitUntil([&] {
            return !(dialog = shell("xdotool search --onlyvisible --name '^Shutdown$' 2>/dev/null | head -n1")).empty();
        });
    }
    ASSERT_TRUE(shown);
    // The session name, then the dialog's Shutdown button. xsm keeps the
    // dialog open while the name is empty, so a name typed before the field
    // had the focus shows as a dialog still there: the field is emptied
    // (Ctrl+A, Ctrl+K) and filled again.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        shell("xdotool windowactivate --sync " + dialog + " 2>/dev/null");
        shell("xdotool mousemove --sync --window " + dialog + " 200 18 click 1 sleep 0.3 key ctrl+a ctrl+k type test");
        shell("xdotool sleep 0.3 mousemove --sync --window " + dialog + " 48 136 click 1");
        started = waitUntil([&] { return shell("xdotool search --onlyvisible --name '^Shutdown$' 2>/dev/null").empty(); }, 5s);
    }
    ASSERT_TRUE(started) << "xsm's Shutdown dialog did not take the session name";

    for (auto &program : programs) EXPECT_TRUE(program->wait(30s).has_value()) << program->errors();
    EXPECT_EQ(readBytes(note), writtenNote("managed and edited")) << programs[0]->errors();
    const auto notes = notesIn(copy.dir / "notes");
    EXPECT_EQ(notes.size(), 2u) << programs[1]->errors();
    bool rescued = false;
    for (const auto &[name, bytes] : notes) rescued |= bytes == writtenNote("saved by the manager");
    EXPECT_TRUE(rescued) << programs[1]->errors();
    // Nothing is reported as failing: the bound note says nothing, the
    // unbound one names the file it was rescued into.
    for (std::size_t i = 0; i < programs.size(); ++i)
        EXPECT_EQ(ourLines(programs[i]->errors()).size(), i == 1 ? 1u : 0u) << programs[i]->errors();
    // The manager keeps no restart command of a note: the autostart entry
    // is what brings it back.
    EXPECT_TRUE(waitUntil([&] { return kill(manager, 0) != 0 || shell("ps -o stat= -p " + std::to_string(manager)).find('Z') != std::string::npos; }, 20s));
    // xsm writes the session it shut down into ~/.XSM-NAME, listing every
    // client it would start again.
    const std::string saved = readBytes(home / ".XSM-test");
    EXPECT_FALSE(saved.empty()) << "xsm saved no session";
    EXPECT_EQ(saved.find((copy.dir / "scrivlet").string()), std::string::npos) << saved;
    kill(manager, SIGKILL);
    waitpid(manager, nullptr, 0);
}

// --position places the window (moved onto the screen when it is off it);
// a position that is not X,Y is refused with the usage.
TEST(Position, PlacesTheWindowAndRefusesAnythingElse)
{
    {
        Program placed({"--position=-200,40"});
        const std::string window = placed.window();
        ASSERT_FALSE(window.empty()) << placed.errors();
        EXPECT_EQ(placeOf(window), std::make_pair(0, 40));
    }
    Program refused({"--position", "here"});
    EXPECT_NE(refused.wait(), 0);
    EXPECT_NE(refused.errors().find("Usage"), std::string::npos) << refused.errors();
    EXPECT_TRUE(refused.window(1s).empty());
}

// A note started as its autostart entry starts it (--restore) opens without
// the message that it was opened; one started on a file alone shows it.
TEST(Restore, OpensTheNoteWithoutAMessage)
{
    const ProgramCopy copy;
    const Scratch scratch;
    const fs::path note = copy.dir / "notes" / "back.scrvlt";
    writeBytes(note, writtenNote("back"));
    {
        std::unique_ptr<Program> restored = startIn(copy, scratch, "restored", {"--restore", note.string()});
        ASSERT_FALSE(restored->window().empty()) << restored->errors();
        EXPECT_FALSE(waitUntil([] { return !shownMessage().empty(); }, 3s)) << shownMessage();
    }
    std::unique_ptr<Program> opened = startIn(copy, scratch, "opened", {note.string()});
    ASSERT_FALSE(opened->window().empty()) << opened->errors();
    EXPECT_TRUE(dismissMessage(*opened)) << opened->errors();
}

// Neither the notes folder nor the data folder takes the rescue: the home
// folder does.
TEST(Rescue, ThenTheHomeFolder)
{
    const ProgramCopy copy;
    const Scratch scratch;
    fs::remove_all(copy.dir / "notes");
    const fs::path home = scratch.path / "home";
    fs::create_directories(home);
    std::vector<std::unique_ptr<Program>> programs;
    programs.push_back(startIn(copy, scratch, "note", {}, {"XDG_DATA_HOME=/dev/null/data", "HOME=" + home.string()}));
    ASSERT_TRUE(typeInto(*programs[0], "at home", false)) << programs[0]->errors();
    endAll(programs, SIGTERM);
    const auto notes = notesIn(home);
    ASSERT_EQ(notes.size(), 1u) << programs[0]->errors();
    EXPECT_EQ(notes.begin()->second, writtenNote("at home"));
    EXPECT_NE(programs[0]->errors().find("the unsaved note was rescued as " + (home / notes.begin()->first).string()),
              std::string::npos)
        << programs[0]->errors();
    EXPECT_NE(programs[0]->errors().find("/dev/null/data"), std::string::npos) << programs[0]->errors();
}
