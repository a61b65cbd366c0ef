// Changes made elsewhere to a note's folder, in-process: a file replaced
// the way sync tools replace it (a temporary file renamed over it), a file
// deleted, a picture arriving after its note, conflict copies by their
// names, and "Find a note" following its folder. The window runs its event
// loop (`update`) while the test waits; the folder watch is the real one.
#include "app/autostart.hpp"
#include "app/find_note.hpp"
#include "app/note_documents.hpp"
#include "app/program_directory.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/atomic_file.hpp"
#include "platform/picture_photos.hpp"
#include "storage/conflict_copies.hpp"
#include "storage/note_file.hpp"
#include "tests/support/desktop.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <vips/vips8>

#include <signal.h>

#include <chrono>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char *noticeFrame = ".window.elsewhere";
constexpr const char *noticeText = ".window.elsewhere.text";

std::string noteText(const std::string &content, const std::string &style = "[['1.0', 'end', ()]]",
                     const std::string &pictures = "[]", const std::string &theme = "accentyellow()")
{
    return "<content>\n" + content + "\n\n</content>\n\n<style>\n" + style + "\n</style>\n\n<images>\n" + pictures +
           "\n</images>\n\n<colortheme>\n" + theme + "\n</colortheme>";
}

// As Syncthing puts a file in place: written whole under a hidden name
// beside it, then renamed over it.
void replaceFromOutside(const fs::path &file, const std::string &bytes)
{
    const fs::path temporary = file.parent_path() / (".syncthing." + file.filename().string() + ".tmp");
    writeBytes(temporary, bytes);
    fs::rename(temporary, file);
}

std::vector<std::string> filesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class OutsideChangeTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        NoteWindowTest::SetUp();
        tk::evalConstant("proc tk_messageBox args {lappend ::messages $args; return ok}");
        notes_ = fs::absolute(dir_->path() / "notes");
    }

    // Runs the window's event loop until `condition` holds.
    static bool runUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return waitUntil([&] {
            update();
            return condition();
        }, timeout);
    }

    static bool noticeShown() { return tk::call({"winfo", "exists", noticeFrame}).toBool(); }
    static std::string notice() { return tk::call({noticeText, "cget", "-text"}).str(); }

    fs::path open(const std::string &name, const std::string &bytes)
    {
        const fs::path file = notes_ / name;
        writeBytes(file, bytes);
        tk::call({"openFile", file.string()});
        return file;
    }

    fs::path notes_;
};

}  // namespace

// The note has no unsaved changes: the other version takes its place,
// formatting and theme too, with the cursor and the view where they were,
// and the window now saves into the new file without a conflict copy.
TEST_F(OutsideChangeTest, AReplacedUnchangedNoteIsTakenInPlace)
{
    std::string lines, changed;
    for (int i = 1; i <= 60; ++i) {
        lines += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
        changed += (i > 1 ? "\n" : "") + std::string(i == 2 ? "line two, changed" : "line " + std::to_string(i));
    }
    const fs::path file = open("shared.scrvlt", noteText(lines));
    tk::call({widgets::notes, "mark", "set", "insert", "30.3"});
    tk::call({widgets::notes, "yview", "25.0"});
    update();
    const std::string top = tk::call({widgets::notes, "index", "@0,0"}).str();

    replaceFromOutside(file, noteText(changed, "[['1.0', '1.4', ('bold',)], ['1.4', 'end', ()]]", "[]", "accentblue()"));
    ASSERT_TRUE(runUntil([] { return NoteWindowTest::text().find("two, changed") != std::string::npos; }));
    EXPECT_EQ(text(), changed);
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.0", "1.4"}));
    EXPECT_STREQ(noteWindow().theme().name, "blue");
    EXPECT_EQ(tk::call({widgets::notes, "index", "insert"}).str(), "30.3");
    EXPECT_EQ(tk::call({widgets::notes, "index", "@0,0"}).str(), top);
    EXPECT_FALSE(noticeShown());
    ASSERT_EQ(noteWindow().path(), file.string());
    EXPECT_EQ(noteWindow().binding()->identity, platform::fileIdentity(file));

    // Taken, not written back: the tick finds nothing to save.
    const std::optional<platform::FileIdentity> taken = platform::fileIdentity(file);
    tk::call({"autoSave"});
    EXPECT_EQ(platform::fileIdentity(file), taken);
    // Words typed now join the other version in the same file.
    tk::call({widgets::notes, "insert", "end-1c", " and mine"});
    tk::call({"autoSave"});
    EXPECT_EQ(readBytes(file), noteText(changed + " and mine", "[['1.0', '1.4', ('bold',)], ['1.4', 'end', ('',)]]",
                                        "[]", "accentblue()"));
    EXPECT_EQ(filesIn(notes_), std::vector<std::string>{"shared.scrvlt"});
}

// The same note written again (a sync tool bringing back what it had)
// changes nothing on screen, and the next save goes into the new file.
TEST_F(OutsideChangeTest, TheSameNoteWrittenAgainOnlyChangesTheFile)
{
    const fs::path file = open("same.scrvlt", noteText("unchanged"));
    tk::call({widgets::notes, "insert", "1.0", "new "});
    replaceFromOutside(file, noteText("unchanged"));
    ASSERT_TRUE(runUntil([&] { return noteWindow().binding()->identity == platform::fileIdentity(file); }));
    EXPECT_EQ(text(), "new unchanged");
    EXPECT_FALSE(noticeShown());
    tk::call({"autoSave"});
    EXPECT_EQ(readBytes(file), noteText("new unchanged"));
    EXPECT_EQ(filesIn(notes_), std::vector<std::string>{"same.scrvlt"});
}

// The note holds words not yet saved: they go into a conflict copy at once,
// the other version stays in the note's file, and the window says so. Each
// choice then leaves one file, and the other version or the copy goes to
// the trash.
TEST_F(OutsideChangeTest, UnsavedWordsAndAnOutsideChangeAreBothKeptUntilTheUserChooses)
{
    struct Case {
        const char *choice;
        const char *shown;  // the note on screen, and in its file, afterwards
    };
    for (const Case &c : {Case{"takeOtherVersion", "from elsewhere"}, Case{"keepThisVersion", "first and mine"}}) {
        for (const auto &entry : fs::directory_iterator(notes_)) fs::remove(entry.path());
        const fs::path file = open("both.scrvlt", noteText("first"));
        tk::call({widgets::notes, "insert", "end-1c", " and mine"});
        replaceFromOutside(file, noteText("from elsewhere"));
        ASSERT_TRUE(runUntil(noticeShown)) << c.choice;
        EXPECT_EQ(text(), "first and mine");
        EXPECT_EQ(readBytes(file), noteText("from elsewhere"));
        const std::vector<std::string> names = filesIn(notes_);
        ASSERT_EQ(names.size(), 2u);
        const fs::path copy = notes_ / names[0];
        ASSERT_NE(copy, file);
        EXPECT_EQ(conflictCopyOf(names[0])->noteName, "both.scrvlt");
        EXPECT_EQ(readBytes(copy), noteText("first and mine"));
        EXPECT_EQ(noteWindow().path(), copy.string());
        EXPECT_NE(notice().find("changed elsewhere"), std::string::npos) << notice();
        EXPECT_NE(notice().find(names[0]), std::string::npos) << notice();

        tk::call({c.choice});
        EXPECT_FALSE(noticeShown()) << c.choice;
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(noteWindow().path(), file.string());
        EXPECT_EQ(readBytes(file), noteText(c.shown));
        EXPECT_EQ(filesIn(notes_), std::vector<std::string>{"both.scrvlt"}) << c.choice;
        tk::call({widgets::notes, "insert", "end-1c", "!"});
        tk::call({"autoSave"});
        EXPECT_EQ(readBytes(file), noteText(std::string(c.shown) + "!")) << c.choice;
        EXPECT_EQ(filesIn(notes_).size(), 1u);
    }
}

// Deleted elsewhere: the text stays, the window is no longer bound and says
// so, and no save makes the file again; saving under a name binds it anew.
TEST_F(OutsideChangeTest, ANoteDeletedElsewhereKeepsItsTextUnboundAndSaysSo)
{
    const fs::path file = open("gone.scrvlt", noteText("keep me"));
    fs::remove(file);
    ASSERT_TRUE(runUntil([] { return !noteWindow().bound(); }));
    EXPECT_EQ(text(), "keep me");
    ASSERT_TRUE(noticeShown());
    EXPECT_NE(notice().find("deleted elsewhere"), std::string::npos) << notice();
    tk::call({widgets::notes, "insert", "end-1c", "!"});
    tk::call({"autoSave"});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(filesIn(notes_).empty());

    const fs::path saved = notes_ / "saved again.scrvlt";
    tk::evalConstant("proc tk_getSaveFile args {return $::saveAnswer}");
    tk::call({"set", "::saveAnswer", saved.string()});
    tk::call({"saveNoteAs"});
    EXPECT_EQ(noteWindow().path(), saved.string());
    EXPECT_FALSE(noticeShown());
    EXPECT_EQ(readBytes(saved), noteText("keep me!"));
}

// A note names a cached picture that has not arrived yet: a placeholder
// shows, and the picture takes its place when its file arrives.
TEST_F(OutsideChangeTest, APictureArrivingAfterItsNoteShowsInPlaceOfItsPlaceholder)
{
    const std::string name = "2026_12_18_093000123456";
    const std::string stem = std::string("./res/cache_images_/") + name;
    open("picture.scrvlt",
         noteText("with a picture", "[['1.0', 'end', ()]]", "[('" + stem + "', '1.5', 'image1')]"));
    const auto shown = [] { return tk::call({widgets::notes, "image", "cget", "image1", "-image"}).str(); };
    ASSERT_TRUE(platform::isPlaceholderPhoto(shown()));

    static const bool started = VIPS_INIT("scrivlet-tests") == 0;
    ASSERT_TRUE(started);
    const fs::path cache = programFolders().pictureCache;
    const fs::path temporary = cache / ".arriving.tmp";
    vips::VImage::black(30, 20, vips::VImage::option()->set("bands", 3)).pngsave(temporary.c_str());
    fs::rename(temporary, cache / (name + ".png"));
    ASSERT_TRUE(runUntil([&] { return !platform::isPlaceholderPhoto(shown()); }));
    EXPECT_EQ(tk::call({"image", "width", shown()}).toInt(), 30);
    EXPECT_EQ(noteWindow().pictures.photos, std::vector<std::string>{shown()});
    // Still the note it was: nothing to save.
    EXPECT_EQ(currentNoteText(noteWindow()), noteWindow().binding()->lastText);
}

// Conflict copies are known by the names each sync tool gives them, and
// ours by ours; anything else is a note of its own.
TEST(ConflictCopies, AreKnownByTheirNames)
{
    struct Case {
        const char *name;
        const char *note;  // nullptr: no conflict copy
        ConflictMaker maker;
    };
    const Case cases[] = {
        {"shopping.sync-conflict-20261218-093012-ABCDEF7.scrvlt", "shopping.scrvlt", ConflictMaker::syncTool},
        {"my.list.sync-conflict-20261218-093012-XYZ1234.scrvlt", "my.list.scrvlt", ConflictMaker::syncTool},
        {"shopping (conflicted copy 2026-12-18 093012).scrvlt", "shopping.scrvlt", ConflictMaker::syncTool},
        {"shopping (Anna's conflicted copy 2026-12-18).scrvlt", "shopping.scrvlt", ConflictMaker::syncTool},
        {"shopping (Anna\xe2\x80\x99s conflicted copy 2026-12-18).scrvlt", "shopping.scrvlt", ConflictMaker::syncTool},
        {"shopping (conflict 2026-12-18 09.30.12).scrvlt", "shopping.scrvlt", ConflictMaker::thisProgram},
        {"shopping (conflict 2026-12-18 09.30.12) 2.scrvlt", "shopping.scrvlt", ConflictMaker::thisProgram},
        {"shopping.scrvlt", nullptr, {}},
        {"sync-conflict.scrvlt", nullptr, {}},
        {"shopping (conflicted copy).scrvlt", nullptr, {}},
        {"shopping.sync-conflict-2026-ABC.scrvlt", nullptr, {}},
        {"rescued 2026-12-18 09.30.12.scrvlt", nullptr, {}},
    };
    for (const Case &c : cases) {
        const std::optional<ConflictCopy> copy = conflictCopyOf(c.name);
        if (!c.note) {
            EXPECT_FALSE(copy.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(copy.has_value()) << c.name;
        EXPECT_EQ(copy->noteName, c.note) << c.name;
        EXPECT_EQ(copy->maker, c.maker) << c.name;
    }
}

// "Find a note" lists each conflict copy right under its note, marked, and
// one whose note is gone in its own place; while it is open it follows the
// folder.
TEST_F(OutsideChangeTest, FindListsConflictCopiesUnderTheirNoteAndFollowsTheFolder)
{
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char *, int> files[] = {
        {"a.scrvlt", 5},
        {"b.scrvlt", 1},
        {"a.sync-conflict-20261218-093012-ABCDEF7.scrvlt", 3},
        {"b (Anna's conflicted copy 2026-12-18).scrvlt", 0},
        {"c (conflicted copy 2026-12-18 093012).scrvlt", 2},
    };
    for (const auto &[name, hoursOld] : files) {
        writeBytes(notes_ / name, noteText(name));
        fs::last_write_time(notes_ / name, now - std::chrono::hours(hoursOld));
    }
    const std::vector<FoundNote> found = findableNotes(notes_);
    std::vector<std::pair<std::string, bool>> order;
    for (const FoundNote &note : found) order.emplace_back(note.file.filename().string(), note.conflict);
    EXPECT_EQ(order, (std::vector<std::pair<std::string, bool>>{
                         {"b.scrvlt", false},
                         {"b (Anna's conflicted copy 2026-12-18).scrvlt", true},
                         {"c (conflicted copy 2026-12-18 093012).scrvlt", true},
                         {"a.scrvlt", false},
                         {"a.sync-conflict-20261218-093012-ABCDEF7.scrvlt", true},
                     }));

    tk::call({"findNote"});
    const auto listed = [] { return strings(tk::call({findWidgets::list, "get", 0, "end"})); };
    ASSERT_EQ(listed().size(), 5u);
    EXPECT_NE(listed()[1].find("conflict"), std::string::npos) << listed()[1];
    tk::call({"set", "::scrivletFindQuery", "arrived"});
    EXPECT_TRUE(listed().empty());
    replaceFromOutside(notes_ / "d.scrvlt", noteText("just arrived"));
    ASSERT_TRUE(runUntil([&] { return listed().size() == 1; }));
    EXPECT_NE(listed()[0].find("just arrived"), std::string::npos) << listed()[0];
    tk::call({"findClose"});
}

// ---- the real program, on a desktop ------------------------------------------------

namespace {

// A scratch folder and a scratch program directory, removed however the
// test ends.
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("scrivlet-outside-" + std::to_string(std::random_device{}()));
    fs::path program = copyProgramDirectory();
    Scratch() { fs::create_directories(path); }
    Scratch(const Scratch &) = delete;
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::remove_all(program, ignored);
    }
    fs::path notes() const { return program / "notes"; }
    fs::path entries() const { return path / "config" / "autostart"; }
};

std::string writtenNote(const std::string &content) { return noteText(content); }

// The program on `file`, its output in a folder of its own and its
// autostart entries in the scratch configuration.
std::unique_ptr<Program> startOn(const Scratch &scratch, const std::string &name, std::vector<std::string> args)
{
    const fs::path output = scratch.path / name;
    fs::create_directories(output);
    std::vector<std::string> command{(scratch.program / "scrivlet").string()};
    command.insert(command.end(), args.begin(), args.end());
    return std::make_unique<Program>(command, output,
                                     std::vector<std::string>{"XDG_CONFIG_HOME=" + (scratch.path / "config").string()});
}

size_t entryCount(const fs::path &folder)
{
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) ++count;
    return count;
}

// Whether the window shows the notice's band anywhere.
bool showsNotice(const std::string &window)
{
    const std::string colours = shell("import -window " + window + " -depth 8 -format %c histogram:info:- 2>/dev/null");
    return colours.find("#4A3F10") != std::string::npos;
}

std::vector<std::string> noteWindows()
{
    std::istringstream ids(shell("xdotool search --onlyvisible --name '^Scrivlet$' 2>/dev/null"));
    std::vector<std::string> windows;
    for (std::string id; ids >> id;) windows.push_back(id);
    return windows;
}

}  // namespace

// Syncthing's way: the other version is renamed over the note's file. The
// window shows it, and words typed then join it in the same file.
TEST(OnTheDesktop, AnOutsideReplacementShowsAndTypedWordsJoinIt)
{
    PrivateDesktop desktop(commonWindowManagers().front());
    const Scratch scratch;
    const fs::path file = scratch.notes() / "shared.scrvlt";
    writeBytes(file, writtenNote("first"));
    auto program = startOn(scratch, "note", {file.string()});
    const std::string window = openForTyping(*program);
    ASSERT_FALSE(window.empty()) << program->errors();
    ASSERT_NE(shownText(window).find("first"), std::string::npos);

    replaceFromOutside(file, writtenNote("from elsewhere"));
    std::string shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = shownText(window)).find("from elsewhere") != std::string::npos; }))
        << shown << program->errors();
    EXPECT_EQ(shown.find("first"), std::string::npos) << shown;
    EXPECT_FALSE(showsNotice(window));
    shell("xdotool type --delay 20 ' and mine'");
    EXPECT_TRUE(waitUntil([&] { return readBytes(file) == writtenNote("from elsewhere and mine"); }))
        << readBytes(file) << program->errors();
    EXPECT_EQ(filesIn(scratch.notes()), std::vector<std::string>{"shared.scrvlt"});
}

// Words typed and not yet saved when the other version arrives: both are
// kept, and the note says so in its window.
TEST(OnTheDesktop, UnsavedWordsAndAnOutsideReplacementAreBothKeptAndTheNoteSaysSo)
{
    PrivateDesktop desktop(commonWindowManagers().front());
    const Scratch scratch;
    const fs::path file = scratch.notes() / "shared.scrvlt";
    writeBytes(file, writtenNote("first"));
    auto program = startOn(scratch, "note", {file.string()});
    const std::string window = openForTyping(*program);
    ASSERT_FALSE(window.empty()) << program->errors();
    EXPECT_FALSE(showsNotice(window));
    // The words and the other version reach the note together: it takes
    // them in once it runs again, the words before any autosave.
    kill(program->pid(), SIGSTOP);
    shell("xdotool type --delay 20 ' mine'");
    replaceFromOutside(file, writtenNote("from elsewhere"));
    kill(program->pid(), SIGCONT);

    std::vector<std::string> names;
    ASSERT_TRUE(waitUntil([&] { return (names = filesIn(scratch.notes())).size() == 2; })) << program->errors();
    EXPECT_EQ(readBytes(file), writtenNote("from elsewhere"));
    const fs::path copy = scratch.notes() / (names[0] == "shared.scrvlt" ? names[1] : names[0]);
    EXPECT_EQ(readBytes(copy), writtenNote("first mine"));
    EXPECT_TRUE(waitUntil([&] { return showsNotice(window); }));
    EXPECT_NE(shownText(window).find("first mine"), std::string::npos);
}

// A note deleted elsewhere is rescued at logout, its entry goes, and the
// next login opens the rescued note and no empty window, not even for an
// entry left from before whose note is gone.
TEST(OnTheDesktop, ANoteDeletedElsewhereIsRescuedAtLogoutAndNoEmptyWindowOpensAtLogin)
{
    const Scratch scratch;
    const fs::path file = scratch.notes() / "gone.scrvlt";
    writeBytes(file, writtenNote("rescue me"));
    {
        PrivateDesktop session(commonWindowManagers().front());
        auto program = startOn(scratch, "note", {file.string()});
        ASSERT_FALSE(program->window().empty()) << program->errors();
        ASSERT_TRUE(dismissMessage(*program)) << program->errors();
        ASSERT_TRUE(waitUntil([&] { return entryCount(scratch.entries()) == 1; })) << program->errors();
        fs::remove(file);
        // Its entry goes once the note knows.
        ASSERT_TRUE(waitUntil([&] { return entryCount(scratch.entries()) == 0; })) << program->errors();
        EXPECT_TRUE(showsNotice(program->window()));
        kill(program->pid(), SIGTERM);
        EXPECT_TRUE(program->wait(std::chrono::seconds(20)).has_value()) << program->errors();
        EXPECT_FALSE(fs::exists(file));
    }
    const std::vector<std::string> names = filesIn(scratch.notes());
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(names[0].rfind("rescued ", 0), 0u) << names[0];
    EXPECT_EQ(readBytes(scratch.notes() / names[0]), writtenNote("rescue me"));
    ASSERT_EQ(entryCount(scratch.entries()), 1u);
    const fs::path rescuedEntry = fs::directory_iterator(scratch.entries())->path();
    EXPECT_NE(readBytes(rescuedEntry).find(names[0]), std::string::npos) << readBytes(rescuedEntry);

    // An entry from before whose note went while the computer was off.
    const fs::path missing = scratch.notes() / "deleted meanwhile.scrvlt";
    const fs::path staleEntry = scratch.entries() / autostartEntryName(missing);
    writeBytes(staleEntry, autostartEntryText(scratch.program / "scrivlet", missing, {40, 40}));

    PrivateDesktop login(commonWindowManagers().front());
    fs::create_directories(scratch.path / "no-system-entries");
    shell("XDG_CONFIG_HOME=" + shellQuote((scratch.path / "config").string()) +
          " XDG_CONFIG_DIRS=" + shellQuote((scratch.path / "no-system-entries").string()) + " dex --autostart >" +
          shellQuote((scratch.path / "dex.log").string()) + " 2>&1");
    std::vector<std::string> windows;
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(staleEntry) && (windows = noteWindows()).size() == 1; },
                          std::chrono::seconds(30)))
        << readBytes(scratch.path / "dex.log");
    EXPECT_TRUE(fs::exists(rescuedEntry));
    for (const std::string &window : noteWindows()) {
        const pid_t pid = std::atoi(shell("xdotool getwindowpid " + window).c_str());
        std::string commandLine;
        for (char c : readBytes("/proc/" + std::to_string(pid) + "/cmdline")) commandLine += c ? c : ' ';
        EXPECT_NE(commandLine.find(names[0]), std::string::npos) << commandLine;
        kill(pid, SIGKILL);
    }
}
