// Note documents: open, save, save-as and autosave, in-process.
#include "app/startup.hpp"
#include "formatting/commands.hpp"
#include "note/themes.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "formatting/tag_styles.hpp"
#include "app/note_documents.hpp"
#include "platform/file_names.hpp"
#include "app/text_area.hpp"
#include "storage/pictures.hpp"
#include "platform/atomic_file.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <vips/vips8>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A small PNG in the picture cache, made without the program's own code.
void cachePicture(const fs::path &file, int width = 24, int height = 16)
{
    // The library is started once for the whole test process, on the first call; later calls reuse
    // the stored result.
    static const bool started = VIPS_INIT("scrivlet-tests") == 0;
    ASSERT_TRUE(started);
    // Callers choose the size so that they can tell pictures apart by their width. The folder must
    // exist already.
    vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)).pngsave(file.c_str());
}

std::string noteText(const std::string &content, const std::string &style, const std::string &pictures,
                     const std::string &theme)
{
    // Gives the sections in the exact layout the writer uses, so the result serves both as a file
    // to open and as the bytes expected after a save. The content is followed by one blank line
    // that is not part of the note, and nothing follows the last marker.
    return "<content>\n" + content + "\n\n</content>\n\n<style>\n" + style + "\n</style>\n\n<images>\n" + pictures +
           "\n</images>\n\n<colortheme>\n" + theme + "\n</colortheme>";
}

// Everything a failed open must leave as it was.
struct WindowState {
    std::vector<std::string> dump;  // text, tags and pictures with their places
    std::vector<std::string> tagNames;
    std::vector<std::string> photos;
    std::vector<PictureEntry> images;
    std::vector<std::string> allImagesGroup;
    std::optional<std::string> openedFileName;
    // Compared by address, so two states agree only when they refer to the same theme object.
    const AccentTheme *theme;
    std::string emphasis;
    // Compares the members one by one, so a field added to the struct is checked without further
    // code.
    bool operator==(const WindowState &) const = default;
};

std::string emphasisColour()
{
    const auto tags = strings(tk::call({widgets::notes, "tag", "names"}));
    // Tk reports an error when asked about a tag that does not exist, so the tag is looked for
    // first. The text returned instead keeps "no tag" apart from a tag without a colour.
    if (std::find(tags.begin(), tags.end(), "emphColor") == tags.end()) return "(no tag)";
    return tk::call({widgets::notes, "tag", "cget", "emphColor", "-foreground"}).str();
}

WindowState windowState()
{
    auto photos = strings(tk::call({"image", "names"}));
    // Tk lists image names in no set order; unsorted, two equal states could differ.
    std::sort(photos.begin(), photos.end());
    return {strings(tk::call({widgets::notes, "dump", "-text", "-tag", "-image", "1.0", "end"})),
            strings(tk::call({widgets::notes, "tag", "names"})),
            photos,
            noteWindow().pictures.entries,
            noteWindow().pictures.photos,
            noteWindow().path(),
            &noteWindow().theme(),
            emphasisColour()};
}

class DocumentTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        // The window and its interpreter must exist before the dialogs can be replaced in them.
        NoteWindowTest::SetUp();
        stubDialogs();
        notes_ = fs::absolute(dir_->path() / "notes");
    }

    // The file dialogs answer with ::openAnswer / ::saveAnswer and keep
    // their arguments; message boxes are collected in ::messages.
    static void stubDialogs()
    {
        // Real dialogs would wait for a user. An empty answer stands for a cancelled dialog. The
        // variables with the arguments are not set here: they come into being when a dialog is
        // asked for, and tests use their existence as proof of that.
        tk::evalConstant("set ::openAnswer {}; set ::saveAnswer {}; set ::messages {}\n"
                         "proc tk_getOpenFile args {set ::openArguments $args; return $::openAnswer}\n"
                         "proc tk_getSaveFile args {set ::saveArguments $args; return $::saveAnswer}\n"
                         "set ::messageAnswer ok\n"
                         "proc tk_messageBox args {lappend ::messages $args; return $::messageAnswer}");
    }

    // A new window in a new interpreter, as a new process would have it,
    // over the same program directory.
    static void freshWindow()
    {
        // Deleting the interpreter takes its widgets, tags, pictures and variables with it, and
        // the replaced dialogs too, which is why they are set up again. The pointer is cleared
        // before a new window is built, so that nothing uses the old one.
        Tcl_DeleteInterp(tk::interp());
        tk::setInterp(nullptr);
        buildTestWindow();
        stubDialogs();
    }

    // A failure's message shows once its command has ended.
    static std::vector<std::string> messages()
    {
        // Runs the idle callbacks that show the message, but no timers, so a pending autosave tick
        // cannot slip in.
        tk::evalConstant("update idletasks");
        return strings(tk::call({"set", "::messages"}));
    }

    // The path is handed over as a single word and is not parsed as a script, so spaces, brackets
    // and dollar signs in it need no quoting.
    static void open(const fs::path &file) { tk::call({"openFile", file.string()}); }

    static bool autosaveArmed()
    {
        // Tk answers for each pending id with a list of its script and its kind. The first element
        // is the script to compare.
        for (const tk::Obj &id : tk::call({"after", "info"}).elements())
            if (tk::call({"after", "info", id}).elements()[0].str() == "autoSave") return true;
        return false;
    }

    static void saveAs(const fs::path &file)
    {
        tk::call({"set", "::saveAnswer", file.string()});
        // The result "break" tells Tk to stop handling the key that called the command, so that
        // the text area does not act on it as well.
        EXPECT_EQ(tk::call({"saveNoteAs"}).str(), "break");
    }

    void insertPicture(const std::string &at, const std::string &name)
    {
        // The source picture is put beside the cache, not into it, so the command has to make the
        // cached copy itself. It reads the place from the insert mark and the file from the
        // answered dialog.
        cachePicture(dir_->path() / name);
        tk::call({widgets::notes, "mark", "set", "insert", at});
        tk::call({"set", "::openAnswer", (dir_->path() / name).string()});
        tk::call({"photoInserter"});
    }

    fs::path notes_;
};

// Ranges of every tag that lies on the text, but the empty-named one that
// reading adds.
std::map<std::string, std::vector<std::string>> allTagRanges()
{
    std::map<std::string, std::vector<std::string>> ranges;
    for (const std::string &tag : strings(tk::call({widgets::notes, "tag", "names"})))
        if (!tag.empty())
            if (auto found = strings(tk::call({widgets::notes, "tag", "ranges", tag})); !found.empty())
                ranges[tag] = found;
    return ranges;
}

}  // namespace

TEST_F(DocumentTest, ANoteComesBackWithItsTextTagsPicturesAndTheme)
{
    setText("bold italic under strike\nboth code link emphasis\n\u2022 bullet line\n\n");
    struct Tagged {
        const char *tag, *first, *last;
    };
    // The ranges overlap on purpose: the selection crosses a line end and covers several tags, and
    // underStrike lies within strikethrough. The writer has to split the text into runs wherever
    // the set of tags changes.
    const Tagged tagged[] = {
        {"bold", "1.0", "1.4"},         {"italic", "1.5", "1.11"},      {"underline", "1.12", "1.17"},
        {"strikethrough", "1.18", "1.24"}, {"italicBold", "2.0", "2.4"}, {"code", "2.5", "2.9"},
        {"link", "2.10", "2.14"},       {"emphColor", "2.15", "2.23"},  {"bullet", "3.0", "3.13"},
        {"underStrike", "1.20", "1.22"}, {"sel", "1.2", "2.3"},
    };
    for (const Tagged &t : tagged) tk::call({widgets::notes, "tag", "add", t.tag, t.first, t.last});
    insertPicture("4.0", "own-line.png");
    insertPicture("5.0", "last-line.png");
    tk::call({"accentpink"});
    saveAs(notes_ / "round.scrvlt");
    // The second save takes the other path: the window is bound by now, so no name is asked for.
    EXPECT_EQ(tk::call({"saveNote"}).str(), "break");

    const std::string text = NoteWindowTest::text("1.0", "end");
    auto ranges = allTagRanges();
    // The file keeps the selection the note had, but an open selects
    // nothing: the first key typed must not replace the text.
    EXPECT_NE(readBytes(notes_ / "round.scrvlt").find("'sel'"), std::string::npos);
    // Removing the entry from the expected ranges also proves that the note had a selection when
    // it was saved.
    ASSERT_EQ(ranges.erase("sel"), 1u);
    const auto pictures = strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"}));
    const auto entries = noteWindow().pictures.entries;

    freshWindow();
    // Shows that the new window starts from the default theme, so the pink found below can only
    // come from the note.
    EXPECT_STREQ(noteWindow().theme().name, "yellow");
    open(notes_ / "round.scrvlt");

    EXPECT_EQ(NoteWindowTest::text("1.0", "end"), text);
    EXPECT_EQ(allTagRanges(), ranges);
    EXPECT_EQ(strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"})), pictures);
    EXPECT_EQ(noteWindow().pictures.entries, entries);
    EXPECT_EQ(noteWindow().pictures.photos.size(), 2u);
    EXPECT_STREQ(noteWindow().theme().name, "pink");
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "emphColor", "-foreground"}).str(), "#EB8EC6");
    EXPECT_EQ(cget(widgets::titleBar, "-background"), "#EB8EC6");
    // Every style shows its look at once: the tags are configured.
    for (const char *tag : {"bold", "italicBold", "strikethrough", "underStrike", "code"})
        EXPECT_FALSE(tk::call({widgets::notes, "tag", "cget", tag, "-font"}).empty()) << tag;
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "link", "-foreground"}).str(), "#00AFEC");
    EXPECT_EQ(noteWindow().path(), (notes_ / "round.scrvlt").string());
    EXPECT_TRUE(noteWindow().path().has_value());
}

TEST_F(DocumentTest, OpeningConfiguresTheFormattingTagsInTheirOrder)
{
    // Tk lists tags from the lowest priority to the highest, and for overlapping tags the higher
    // one decides the look. The order must therefore match the table, not just the set of names.
    writeBytes(notes_ / "n.scrvlt", noteText("text", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
    open(notes_ / "n.scrvlt");
    std::vector<std::string> ranked;
    for (const std::string &tag : strings(tk::call({widgets::notes, "tag", "names"})))
        if (std::find(openedNoteTagOrder.begin(), openedNoteTagOrder.end(), tag) != openedNoteTagOrder.end())
            ranked.push_back(tag);
    EXPECT_EQ(ranked, std::vector<std::string>(openedNoteTagOrder.begin(), openedNoteTagOrder.end()));
}

// Pictures come back exactly where they were, and formatting after them on
// their line too, round after round of open, edit and save.
TEST_F(DocumentTest, PicturesComeBackWhereTheyWereRoundAfterRound)
{
    struct Case {
        const char *name;
        const char *text;                  // before the pictures are inserted
        // Each insertion moves what follows it by one column. For "abcd" a picture at 1.2 and
        // another at 1.3 stand side by side between "ab" and "cd", so the bold range from 1.4 to
        // 1.6 is "cd".
        std::vector<const char *> at;      // where they are inserted, in turn
        std::pair<const char *, const char *> bold;  // made bold once they are in
    };
    const Case cases[] = {
        {"last line", "text\n", {"2.0"}, {"1.0", "1.2"}},
        {"own line", "abcd\n\nnext line", {"2.0"}, {"3.0", "3.4"}},
        {"mid line", "leftright", {"1.4"}, {"1.5", "1.7"}},
        {"two on a line", "abcd\nnext", {"1.2", "1.3"}, {"1.4", "1.6"}},
        {"ends the note", "abc\n\n", {"3.0"}, {"1.1", "1.2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setText(c.text);
        // The cases share one window, so the entries of the case before are dropped; otherwise
        // they would be counted as this note's pictures.
        noteWindow().pictures.entries.clear();
        for (const char *at : c.at) insertPicture(at, "picture.png");
        tk::call({widgets::notes, "tag", "add", "bold", c.bold.first, c.bold.second});
        const fs::path file = notes_ / (std::string(c.name) + ".scrvlt");
        saveAs(file);
        std::string expected = NoteWindowTest::text("1.0", "end");
        const auto pictures = strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"}));
        const auto bold = tagRanges("bold");
        // The first round could hide an error in the places that grows with each save; the second
        // opens what the first one wrote.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            open(file);
            EXPECT_EQ(NoteWindowTest::text("1.0", "end"), expected);
            EXPECT_EQ(strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"})), pictures);
            EXPECT_EQ(tagRanges("bold"), bold);
            // An edit at the very end moves nothing.
            tk::call({widgets::notes, "insert", "end-1c", "!"});
            // The expected text ends with the line end that Tk keeps after the last line. The
            // typed mark goes in front of it, and so it does here.
            expected.insert(expected.size() - 1, "!");
            tk::call({"saveNote"});
        }
    }
}

TEST_F(DocumentTest, ANoteSavedUnderBlueTurnsAYellowWindowBlueAndTheMarkStays)
{
    setText("blue note");
    tk::call({widgets::mainMenu, "invoke", "Blue"});
    saveAs(notes_ / "blue.scrvlt");
    tk::call({"saveNote"});
    EXPECT_NE(readBytes(notes_ / "blue.scrvlt").find("<colortheme>\naccentblue()\n</colortheme>"), std::string::npos);

    freshWindow();
    // Puts the menu's mark on Yellow explicitly. The opened note then changes the theme, the title
    // bar and the emphasis colour, while the menu's variable keeps its value.
    tk::call({widgets::mainMenu, "invoke", "Yellow"});
    open(notes_ / "blue.scrvlt");
    EXPECT_STREQ(noteWindow().theme().name, "blue");
        EXPECT_EQ(cget(widgets::titleBar, "-background"), "#59C0E7");
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "emphColor", "-foreground"}).str(), "#59C0E7");
    EXPECT_EQ(tk::call({"set", "::selectedButton"}).str(), "Yellow");
}

TEST_F(DocumentTest, AnyOtherThemeLineLeavesTheThemeAlone)
{
    // Only the exact line counts. The rows miss it by an unknown name, missing parentheses, the
    // case of the letters, a space before or after, or by being empty. The window is made green
    // first, as it would then show a fall back to yellow as well as a wrongly accepted blue.
    const std::string bodies[] = {"accentred()", "accentblue", "ACCENTBLUE()", " accentblue()", "accentblue() ", ""};
    tk::call({"accentgreen"});
    for (const std::string &body : bodies) {
        writeBytes(notes_ / "t.scrvlt", noteText("x", "[['1.0', 'end', ()]]", "[]", body));
        open(notes_ / "t.scrvlt");
        EXPECT_STREQ(noteWindow().theme().name, "green") << body;
        EXPECT_EQ(cget(widgets::titleBar, "-background"), "#65BA5A") << body;
    }
    // A note may also lack the section altogether, together with the style and images sections.
    writeBytes(notes_ / "t.scrvlt", "<content>\nno theme\n\n</content>\n");
    open(notes_ / "t.scrvlt");
    EXPECT_STREQ(noteWindow().theme().name, "green");
}

TEST_F(DocumentTest, OpenAndSaveAsConfirmWithTheirMessages)
{
    writeBytes(notes_ / "todo.scrvlt", "plain\n");
    open(notes_ / "todo.scrvlt");
    saveAs(notes_ / "other.scrvlt");
    tk::call({"saveNote"});
    tk::call({"autoSave"});
    // Given relative to the test's working directory, to see how a path that is not absolute is
    // shown.
    const std::string relative = fs::relative(notes_ / "todo.scrvlt").string();
    open(relative);
    const auto shown = messages();
    // Five commands, but three messages: the save and the tick in between go to a file already
    // bound and stay silent.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(strings(shown[0]), (std::vector<std::string>{"-type", "ok", "-icon", "info", "-title", " ", "-message",
                                                           "Successfully opened note \"todo.scrvlt\"   "}));
    EXPECT_EQ(strings(shown[1]), (std::vector<std::string>{"-type", "ok", "-icon", "info", "-title", " ", "-message",
                                                           "Successfully saved note as \"other.scrvlt\"   "}));
    // A relative path is shown whole; saving into the bound file says nothing.
    EXPECT_EQ(strings(shown[2]).back(), "Successfully opened note \"" + relative + "\"   ");
}

TEST(ShownName, DriveCLosesItsFoldersAndOtherPathsStayWhole)
{
    // Everything from "C:/" up to the last slash is cut out, wherever it stands: "xC:/a/b.scrvlt"
    // becomes "xb.scrvlt". Other drives and other paths are left whole.
    const std::pair<const char *, const char *> driveC[] = {
        {"C:/Users/user/notes/todo.scrvlt", "todo.scrvlt"},
        {"D:/notes/todo.scrvlt", "D:/notes/todo.scrvlt"},
        {"notes/todo.scrvlt", "notes/todo.scrvlt"},
        {"xC:/a/b.scrvlt", "xb.scrvlt"},
        {"C:/todo.scrvlt", "todo.scrvlt"},
        {"/home/user/todo.scrvlt", "/home/user/todo.scrvlt"},
    };
    for (const auto &[path, shown] : driveC) EXPECT_EQ(platform::shownNameDriveC(path), shown) << path;
    const std::pair<const char *, const char *> absolute[] = {
        {"/home/user/notes/todo.scrvlt", "todo.scrvlt"},
        {"/todo.scrvlt", "todo.scrvlt"},
        {"notes/todo.scrvlt", "notes/todo.scrvlt"},
        {"./notes/todo.scrvlt", "./notes/todo.scrvlt"},
        {"C:/Users/user/todo.scrvlt", "C:/Users/user/todo.scrvlt"},
    };
    for (const auto &[path, shown] : absolute) EXPECT_EQ(platform::shownNameAbsolute(path), shown) << path;
}

TEST_F(DocumentTest, DialogsAskForNoteFilesInTheNotesFolder)
{
    // The prepared answer is empty, so the dialog counts as cancelled; only its arguments matter
    // here. The folder is given as an absolute path, and the save dialog alone adds the extension
    // to a name typed without one.
    EXPECT_EQ(tk::call({"openFileChoose"}).str(), "break");
    EXPECT_EQ(strings(tk::call({"set", "::openArguments"})),
              (std::vector<std::string>{"-title", "Choose a note:", "-initialdir", notes_.string(), "-filetypes",
                                        "{{Scrivlet file} *.scrvlt}"}));
    EXPECT_EQ(tk::call({"saveNoteAs"}).str(), "break");
    EXPECT_EQ(strings(tk::call({"set", "::saveArguments"})),
              (std::vector<std::string>{"-title", "Save your note:", "-initialdir", notes_.string(), "-filetypes",
                                        "{{Scrivlet file} *.scrvlt}", "-defaultextension", ".scrvlt"}));
}

TEST_F(DocumentTest, OpenNoteFromTheMenuOpensTheChosenFile)
{
    writeBytes(notes_ / "chosen.scrvlt", noteText("chosen", "[['1.0', 'end', ()]]", "[]", "accentgreen()"));
    // The menu entry is invoked by its label, so this covers the way from the menu through the
    // dialog to the opened note.
    tk::call({"set", "::openAnswer", (notes_ / "chosen.scrvlt").string()});
    tk::call({widgets::mainMenu, "invoke", "Open Note"});
    EXPECT_EQ(text(), "chosen");
    EXPECT_STREQ(noteWindow().theme().name, "green");
    EXPECT_EQ(noteWindow().path(), (notes_ / "chosen.scrvlt").string());
}

TEST_F(DocumentTest, CancelledDialogsChangeNothing)
{
    setText("unsaved");
    const WindowState before = windowState();
    // Not saving the note first lets the open dialog come.
    tk::call({"set", "::messageAnswer", "no"});
    EXPECT_EQ(tk::call({"openFileChoose"}).str(), "break");
    // The variable exists only if the dialog was asked for. Without this check the test would also
    // pass if the command had given up earlier.
    EXPECT_TRUE(tk::call({"info", "exists", "::openArguments"}).toBool());
    EXPECT_EQ(tk::call({"saveNote"}).str(), "break");  // unbound: asks for a name
    EXPECT_TRUE(tk::call({"info", "exists", "::saveArguments"}).toBool());
    tk::call({"autoSave"});
    EXPECT_EQ(windowState(), before);
    // Neither the cancelled save nor the tick may leave a file behind for a note without a name.
    EXPECT_TRUE(fs::is_empty(notes_));
    EXPECT_EQ(messages().size(), 1u);  // the question alone
}

TEST_F(DocumentTest, SaveAsWritesTheWholeNoteAtOnce)
{
    setText("hello\nworld");
    tk::call({widgets::notes, "tag", "add", "bold", "1.0", "1.5"});
    saveAs(notes_ / "whole.scrvlt");
    // The bold run covers "hello", from 1.0 to 1.5. What remains is one run up to "end" with a
    // single empty name, ('',), which the writer gives for text without tags in a note that has
    // some.
    const std::string whole =
        noteText("hello\nworld", "[['1.0', '1.5', ('bold',)], ['1.5', 'end', ('',)]]", "[]", "accentyellow()");
    EXPECT_EQ(readBytes(notes_ / "whole.scrvlt"), whole);
    EXPECT_TRUE(noteWindow().path().has_value());
    EXPECT_EQ(noteWindow().path(), (notes_ / "whole.scrvlt").string());
    EXPECT_EQ(messages().size(), 1u);

    // Nothing changed since: the tick leaves the file alone.
    const auto identity = platform::fileIdentity(notes_ / "whole.scrvlt");
    tk::call({"autoSave"});
    EXPECT_EQ(platform::fileIdentity(notes_ / "whole.scrvlt"), identity);
}

// A note nobody edits wakes no autosave tick; typing, a formatting command
// or a failed save arms it, and a save that leaves nothing to do ends it.
TEST_F(DocumentTest, TheAutosaveTickComesOnlyWhileAChangeWaits)
{
    writeBytes(notes_ / "n.scrvlt", noteText("hello", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
    open(notes_ / "n.scrvlt");
    startAutosave(noteWindow());
    // Lets the text area's events be handled, so that a tick wrongly set by the opening itself
    // would be found.
    tk::evalConstant("update");
    EXPECT_FALSE(autosaveArmed());

    // Typing: the text area's modified flag.
    tk::call({widgets::notes, "insert", "end-1c", " world"});
    tk::evalConstant("update");
    EXPECT_TRUE(autosaveArmed());
    // The pending tick is cancelled and its command called by hand, so the test need not wait. It
    // also means that a tick found afterwards must have been set by that call.
    tk::evalConstant("foreach id [after info] {after cancel $id}");
    tk::call({"autoSave"});
    tk::evalConstant("update");
    EXPECT_NE(readBytes(notes_ / "n.scrvlt").find("hello world"), std::string::npos);
    EXPECT_FALSE(autosaveArmed());

    // A command that changes the note other than by typing.
    tk::call({widgets::notes, "tag", "add", "sel", "1.0", "1.5"});
    // The command works on the selection. No update is needed before the next check: the command
    // arms the tick itself and does not depend on the modified event.
    tk::call({"bolder"});
    EXPECT_TRUE(autosaveArmed());
    tk::evalConstant("foreach id [after info] {after cancel $id}");
    tk::call({"autoSave"});
    EXPECT_NE(readBytes(notes_ / "n.scrvlt").find("'bold'"), std::string::npos);
    EXPECT_FALSE(autosaveArmed());

    // An unbound note's change waits for its first save, which asks for a name.
    noteWindow().unbind();
    tk::call({widgets::notes, "insert", "end-1c", "!"});
    tk::evalConstant("update");
    ASSERT_TRUE(autosaveArmed());
    tk::evalConstant("foreach id [after info] {after cancel $id}");
    // With no file to write to, the tick has nothing it could do, so it must not come back again
    // and again.
    tk::call({"autoSave"});
    EXPECT_FALSE(autosaveArmed());
}

// The autosave tick belongs to the window's timer: when the timer goes (the
// window stops its timers, or goes itself), its pending tick goes with it,
// and a window without one arms nothing.
TEST_F(DocumentTest, TheAutosaveTickGoesWithItsTimer)
{
    writeBytes(notes_ / "n.scrvlt", noteText("hello", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
    open(notes_ / "n.scrvlt");
    startAutosave(noteWindow());
    tk::call({widgets::notes, "insert", "end-1c", " world"});
    tk::evalConstant("update");
    ASSERT_TRUE(autosaveArmed());
    // Destroys the timer object while its tick is pending. A tick left behind would call into a
    // window that has no timer any more.
    noteWindow().autosave.reset();
    EXPECT_FALSE(autosaveArmed());

    // A change made after that goes through the same event as before, but finds no timer to arm.
    tk::call({widgets::notes, "insert", "end-1c", "!"});
    tk::evalConstant("update");
    EXPECT_FALSE(autosaveArmed());
}

// Binding sets the path, the text last written and the file's identity in
// one step; a save of an unbound note has nothing to remember them in.
TEST_F(DocumentTest, TheBindingHoldsItsThreePartsTogether)
{
    EXPECT_FALSE(noteWindow().binding());
    // With no binding there is no place for the written text, and the call reports this by an
    // exception.
    EXPECT_THROW(noteWindow().remember("text", std::nullopt), std::logic_error);
    writeBytes(notes_ / "n.scrvlt", noteText("hello", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
    open(notes_ / "n.scrvlt");
    ASSERT_TRUE(noteWindow().binding());
    // The reference points into the window's binding, so it may be used only up to the unbind
    // below.
    const Binding &binding = *noteWindow().binding();
    EXPECT_EQ(binding.path, (notes_ / "n.scrvlt").string());
    EXPECT_EQ(binding.lastText, writeNoteText(noteWindow()));
    EXPECT_EQ(binding.identity, platform::fileIdentity(notes_ / "n.scrvlt"));
    noteWindow().unbind();
    EXPECT_FALSE(noteWindow().path());
}

// Each change the writer would write makes the next tick write; anything
// else does not.
TEST_F(DocumentTest, AutosaveWritesOnlyWhatChanged)
{
    writeBytes(notes_ / "n.scrvlt", noteText("hello", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
    open(notes_ / "n.scrvlt");
    // The rows run in turn on one note, each starting from what the one before left. "The same
    // theme again" writes nothing only because the row before has already made the window blue.
    const struct {
        const char *what;
        std::function<void()> change;
        bool writes;
    } cases[] = {
        {"nothing", [] {}, false},
        {"the cursor moved", [] { tk::call({widgets::notes, "mark", "set", "insert", "1.2"}); }, false},
        {"text typed", [] { tk::call({widgets::notes, "insert", "end-1c", "!"}); }, true},
        {"a word made bold", [] {
             tk::call({widgets::notes, "tag", "add", "sel", "1.0", "1.2"});
             tk::call({"bolder"});
             // A selection is saved like any other tag. It is taken away again so that the row
             // leaves only the bold word as its change.
             tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
         }, true},
        {"another theme", [] { tk::call({"accentblue"}); }, true},
        {"the same theme again", [] { tk::call({"accentblue"}); }, false},
    };
    for (const auto &c : cases) {
        const auto identity = platform::fileIdentity(notes_ / "n.scrvlt");
        const std::string before = readBytes(notes_ / "n.scrvlt");
        c.change();
        tk::call({"autoSave"});
        // Both checks are needed: the identity shows that the file was written at all, and the
        // bytes that something in it changed.
        EXPECT_EQ(platform::fileIdentity(notes_ / "n.scrvlt") != identity, c.writes) << c.what;
        EXPECT_EQ(readBytes(notes_ / "n.scrvlt") != before, c.writes) << c.what;
    }
    // All rows together: "!" added to "hello", its first two characters bold, the rest a run of
    // its own, and the blue theme.
    EXPECT_EQ(readBytes(notes_ / "n.scrvlt"),
              noteText("hello!", "[['1.0', '1.2', ('bold',)], ['1.2', 'end', ('',)]]", "[]", "accentblue()"));
}

// Opening is one step: between replacing the text and binding the window
// no event is handled, so no due autosave tick can see half of it (the
// note's theme once ran a full update in between).
TEST_F(DocumentTest, OpeningTurnsTheEventLoopNowhere)
{
    writeBytes(notes_ / "pink.scrvlt", noteText("pink note", "[['1.0', 'end', ()]]", "[]", "accentpink()"));
    // Two callbacks that are due at once, one for a full update and one for idle time. Had the
    // opening handled events of either kind, the count would be above 0 directly after it.
    tk::evalConstant("set ::ticks 0; after 0 {incr ::ticks}; after idle {incr ::ticks}");
    open(notes_ / "pink.scrvlt");
    EXPECT_EQ(tk::call({"set", "::ticks"}).str(), "0");
    EXPECT_STREQ(noteWindow().theme().name, "pink");
    EXPECT_EQ(noteWindow().path(), (notes_ / "pink.scrvlt").string());
    // Shows that the two callbacks really were waiting, so the 0 above means something.
    update();
    EXPECT_EQ(tk::call({"set", "::ticks"}).str(), "2");
}

// Autosave learns of a change from the text area's modified flag and the
// change count, never by rebuilding the note: every command that changes
// the note other than by typing must count, or its change would be lost.
TEST_F(DocumentTest, EveryCommandThatChangesTheNoteIsSavedByTheNextTick)
{
    // The list is taken from the program's own tables, so a command added there is tested without
    // a change here. Yellow is left out because the opened note is yellow already and the command
    // would change nothing.
    std::vector<std::string> commands;
    for (const CommandDefinition &command : formatting::commandTable())
        if (command.row.changesNote) commands.push_back(command.row.name);
    for (const AccentTheme &theme : accentThemes)
        if (theme.operation != std::string("accentyellow")) commands.push_back(theme.operation);
    commands.push_back("photoInserter");
    // Only the formatting commands that merely read the note are left out.
    const std::vector<std::string> readers{"openLink", "openLinkAt", "linkPointer"};
    // Checks the flag in both directions: a command added to the table must either be marked as
    // changing the note or be named among the readers.
    for (const CommandDefinition &command : formatting::commandTable())
        EXPECT_EQ(command.row.changesNote,
                  std::find(readers.begin(), readers.end(), command.row.name) == readers.end())
            << command.row.name;
    cachePicture(dir_->path() / "picture.png");
    const fs::path file = notes_ / "n.scrvlt";
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        // Opening it makes the window yellow again.
        writeBytes(file, noteText("hello world", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
        open(file);
        const std::string before = readBytes(file);
        // One setting that suits all the commands: some work on the selection, others on the
        // cursor's line, and the picture command on the dialog's answer.
        tk::call({widgets::notes, "tag", "add", "sel", "1.0", "1.5"});
        tk::call({widgets::notes, "mark", "set", "insert", "1.5"});
        tk::call({"set", "::openAnswer", (dir_->path() / "picture.png").string()});
        // Whatever the command leaves selected is no change of its own.
        tk::call({command});
        tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
        tk::call({"autoSave"});
        // The file still has its old bytes if the command did not count its change, since the tick
        // would then see nothing to do.
        EXPECT_NE(readBytes(file), before);
    }
}

// Another window, or another program, wrote the note since this window read
// it: neither the tick nor Ctrl+S writes over that.
TEST_F(DocumentTest, AChangeMadeElsewhereIsKeptAndThisNoteGoesToAConflictCopy)
{
    for (const char *save : {"autoSave", "saveNote"}) {
        // Emptied for the second way of saving, as the copy made by the first would otherwise be
        // counted too.
        for (const auto &entry : fs::directory_iterator(notes_)) fs::remove(entry.path());
        writeBytes(notes_ / "shared.scrvlt", noteText("first", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
        open(notes_ / "shared.scrvlt");
        // Stands for another program: the bytes change behind the window's back, and with them the
        // identity that the window remembers.
        writeBytes(notes_ / "shared.scrvlt", "written elsewhere");
        tk::call({widgets::notes, "insert", "end-1c", " and mine"});
        testing::internal::CaptureStderr();
        tk::call({save});
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(readBytes(notes_ / "shared.scrvlt"), "written elsewhere") << save;
        std::vector<fs::path> copies;
        for (const auto &entry : fs::directory_iterator(notes_))
            if (entry.path().filename() != "shared.scrvlt") copies.push_back(entry.path());
        // Exactly one new file: a second one would mean a stray temporary file or a conflict
        // reported twice.
        ASSERT_EQ(copies.size(), 1u) << save;
        const std::string name = copies[0].filename().string();
        // The time in the name is written with dots between its parts, and the extension stays at
        // the end, so the copy is still listed as a note.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(shared \(conflict \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\)\.scrvlt)")))
            << name;
        EXPECT_EQ(readBytes(copies[0]), noteText("first and mine", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
        // The window moves its binding to the copy. If it stayed with the old file, each later
        // save would meet the same conflict and make another copy.
        EXPECT_EQ(noteWindow().path(), copies[0].string()) << save;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(copies[0].string()), std::string::npos) << errors;
        // From then on the copy is the note.
        tk::call({widgets::notes, "insert", "end-1c", "."});
        tk::call({"autoSave"});
        EXPECT_EQ(readBytes(copies[0]), noteText("first and mine.", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
        EXPECT_EQ(readBytes(notes_ / "shared.scrvlt"), "written elsewhere");
    }
}

// What an open remembers as the file's text is what the writer gives for
// the note on screen, so that a change taken back by hand writes nothing.
// A saved selection is no part of it: the note as shown has none.
TEST_F(DocumentTest, AnOpenedNoteRemembersWhatTheWriterGivesForItOnScreen)
{
    cachePicture(dir_->path() / "res" / "cache_images_" / "here.png");
    // Files that the writer would not always write in just this form: one lacks its style section,
    // one has a picture past the last line, and the last has runs split by a saved selection.
    // Without "sel" its first two runs are one bold run from 1.0 to 1.5, so what is remembered
    // differs from the file's bytes.
    const std::string files[] = {
        noteText("plain", "[['1.0', 'end', ()]]", "[]", "accentyellow()"),
        "<content>\nno style section\n\n</content>\n\n<images>\n[]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>",
        noteText("blank lines after\n\n\n", "[['1.0', 'end', ()]]", "[]", "accentyellow()"),
        noteText("a picture past the last line", "[['1.0', 'end', ()]]",
                 "[['./res/cache_images_/here', '3.0', 'image1']]", "accentyellow()"),
        noteText("hello world", "[['1.0', '1.2', ('bold',)], ['1.2', '1.5', ('bold', 'sel')], ['1.5', '1.7', ('sel',)], "
                 "['1.7', 'end', ('',)]]",
                 "[]", "accentgreen()"),
    };
    for (const std::string &file : files) {
        writeBytes(notes_ / "n.scrvlt", file);
        open(notes_ / "n.scrvlt");
        tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
        // Autosave compares against this text. If it differed from the writer's output, the next
        // tick after an edit taken back would write a note that had not changed.
        EXPECT_EQ(noteWindow().binding().value().lastText, writeNoteText(noteWindow())) << file;
    }
}

TEST_F(DocumentTest, ANoteWithAMissingPictureOpensWithAPlaceholderAndSavesBackUnchanged)
{
    cachePicture(dir_->path() / "res" / "cache_images_" / "here.png", 24, 16);
    const std::string file = noteText("before\n\nafter", "[['1.0', 'end', ()]]",
                                      "[['./res/cache_images_/gone', '2.0', 'image1'], "
                                      "['./res/cache_images_/here', '3.5', 'image2']]",
                                      "accentyellow()");
    writeBytes(notes_ / "p.scrvlt", file);
    testing::internal::CaptureStderr();
    open(notes_ / "p.scrvlt");
    const std::string errors = testing::internal::GetCapturedStderr();
    // Found at position 0, so the line begins with the program's name and the full path of the
    // missing picture.
    EXPECT_EQ(errors.find("scrivlet: picture " + (dir_->path() / "res" / "cache_images_" / "gone.png").string() + " "),
              0u)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(noteWindow().path().has_value());
    const auto pictures = strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"}));
    // The dump gives three words for a picture: its kind, its name and its index. Two pictures
    // make six words, with the names at positions 1 and 4.
    ASSERT_EQ(pictures.size(), 6u);
    EXPECT_EQ(pictures[1], "image1");
    EXPECT_EQ(pictures[4], "image2");
    // The width of the cached file, which shows that the second picture is the real one and that a
    // missing neighbour did not keep it from loading.
    EXPECT_EQ(tk::call({"image", "width", tk::call({widgets::notes, "image", "cget", "image2", "-image"})}).toInt(), 24);
    // Saved by hand: the entry keeps its stem and index.
    tk::call({"saveNote"});
    // The placeholder stands in the window only. Were the entry dropped or renamed by a save, the
    // picture could not return once its file is back, as it does below.
    const std::string written = readBytes(notes_ / "p.scrvlt");
    EXPECT_NE(written.find("['./res/cache_images_/gone', '2.0', 'image1']"), std::string::npos) << written;
    // Its file back, the picture is back.
    cachePicture(dir_->path() / "res" / "cache_images_" / "gone.png", 40, 30);
    open(notes_ / "p.scrvlt");
    EXPECT_EQ(tk::call({"image", "width", tk::call({widgets::notes, "image", "cget", "image1", "-image"})}).toInt(), 40);
}

TEST_F(DocumentTest, ASaveAsThatCannotWriteLeavesTheWindowUnbound)
{
    setText("text");
    // The parent folder does not exist, so the write itself fails after the dialog has given its
    // answer.
    tk::call({"set", "::saveAnswer", (notes_ / "missing folder" / "n.scrvlt").string()});
    try {
        tk::call({"saveNoteAs"});
        ADD_FAILURE() << "saved";
    } catch (const tk::TclError &error) {
        EXPECT_NE(std::string(error.what()).find("missing folder/n.scrvlt"), std::string::npos) << error.what();
    }
    // The binding may be set only after the write has succeeded. Otherwise the window would count
    // as saved under a name that has no file.
    EXPECT_FALSE(noteWindow().path());
    // The failure shows itself, naming the file.
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("-icon error"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("missing folder/n.scrvlt"), std::string::npos) << shown[0];
}

TEST_F(DocumentTest, AFailedSaveKeepsTheEarlierFileAndTheWindowBound)
{
    setText("saved once");
    saveAs(notes_ / "keep.scrvlt");
    tk::call({"saveNote"});
    const std::string earlier = readBytes(notes_ / "keep.scrvlt");
    // A lone surrogate has no UTF-8 form: encoding the note fails.
    tk::evalConstant(".window.notesFrame.notes insert end \"\\ud800\"");
    // A call that returns normally reaches the ADD_FAILURE, so the test demands the exception and
    // not just the right message.
    try {
        tk::call({"saveNote"});
        ADD_FAILURE() << "saved";
    } catch (const tk::TclError &error) {
        EXPECT_NE(std::string(error.what()).find("keep.scrvlt"), std::string::npos) << error.what();
    }
    // The note is encoded before the old file is replaced, so a failure leaves the earlier bytes
    // whole.
    EXPECT_EQ(readBytes(notes_ / "keep.scrvlt"), earlier);
    EXPECT_EQ(noteWindow().path(), (notes_ / "keep.scrvlt").string());
    // One entry in the folder means that no temporary file was left beside the note.
    EXPECT_EQ(std::distance(fs::directory_iterator(notes_), fs::directory_iterator()), 1);
}

TEST_F(DocumentTest, AutosaveReportsAFailureAndKeepsGoing)
{
    const fs::path folder = dir_->path() / "gone";
    fs::create_directories(folder);
    setText("first");
    saveAs(folder / "n.scrvlt");
    // Removes the folder under a bound window, so that the next write must fail.
    fs::remove_all(folder);
    startAutosave(noteWindow());
    setText("first, edited");
    // Clears the ticks set so far; the one looked for after the failure must then come from the
    // failed tick itself.
    tk::evalConstant("foreach id [after info] {after cancel $id}");

    testing::internal::CaptureStderr();
    tk::call({"autoSave"});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("scrivlet: autosave: cannot write " + (folder / "n.scrvlt").string()), std::string::npos)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // The change is still waiting, so the tick is armed again and will retry without a further
    // edit.
    EXPECT_TRUE(autosaveArmed());

    // With the folder back the next tick writes the note to its old path: the failure has not
    // undone the binding.
    fs::create_directories(folder);
    setText("second");
    tk::call({"autoSave"});
    EXPECT_NE(readBytes(folder / "n.scrvlt").find("<content>\nsecond\n"), std::string::npos);
}

TEST_F(DocumentTest, ControlSSavesAndInsertsNothing)
{
    setText("typed");
    saveAs(notes_ / "keys.scrvlt");
    tk::call({widgets::notes, "insert", "end", " more"});
    // Tk sends a generated key to the window that has the focus, so the text area must have it
    // whatever the window manager does.
    tk::call({"focus", "-force", widgets::notes});
    update();
    tk::call({"event", "generate", widgets::notes, "<Control-Key-s>"});
    update();
    // The key's own letter must not appear, and nothing else may be typed by it.
    EXPECT_EQ(text(), "typed more");
    EXPECT_NE(readBytes(notes_ / "keys.scrvlt").find("<content>\ntyped more\n"), std::string::npos);
}

TEST_F(DocumentTest, AFailedOpenChangesNothing)
{
    // A bound window with text, a tag, a picture and a theme.
    setText("the note in the window");
    tk::call({widgets::notes, "tag", "add", "bold", "1.4", "1.8"});
    insertPicture("1.0", "mine.png");
    tk::call({"accentpink"});
    saveAs(notes_ / "mine.scrvlt");
    tk::call({"saveNote"});
    // An edit that is not saved yet. The tick at the end of the test must still write it, which
    // shows that the failed opens lost neither the change nor the binding.
    tk::call({widgets::notes, "insert", "end", " (edited)"});

    cachePicture(dir_->path() / "res" / "cache_images_" / "there.png");
    // This picture exists, one folder above the resources. The entry that leads to it through
    // "../.." must therefore be refused for its place and not for a missing file.
    cachePicture(dir_->path() / "outside.png");
    const std::string good = "[['./res/cache_images_/there', '1.0', 'image1']]";
    struct Case {
        const char *name;
        std::string bytes;  // empty: no such file
        const char *cause;
    };
    // Most of the files have a valid picture and all of those with contents a blue theme, while
    // the window is pink: an open that applied one part before finding the fault in another would
    // show in the comparison. In the "escape" row the closing bracket is cut from the good list so
    // that a second entry can follow the first.
    const std::vector<Case> cases{
        {"missing.scrvlt", "", "No such file"},
        {"style.scrvlt", noteText("other", "[['1.0', 'end', ()]", good, "accentblue()"), "style"},
        {"images.scrvlt", noteText("other", "[['1.0', 'end', ()]]", "[['./res/cache_images_/there', '1.0']]",
                                   "accentblue()"), "images"},
        {"escape.scrvlt", noteText("other", "[['1.0', 'end', ()]]",
                                   good.substr(0, good.size() - 1) + ", ['./res/cache_images_/../../outside', '1.0', 'image2']]",
                                   "accentblue()"), "not a picture in ./res/cache_images_"},
        {"absolute.scrvlt", noteText("other", "[['1.0', 'end', ()]]",
                                     "[['" + (dir_->path() / "outside").string() + "', '1.0', 'image1']]",
                                     "accentblue()"), "not a picture in ./res/cache_images_"},
        {"mark.scrvlt", noteText("other", "[['1.0', 'insert', ('bold',)], ['insert', 'end', ('',)]]", good,
                                 "accentblue()"), "insert"},
        {"index.scrvlt", noteText("other", "[['1.0', 'end', ()]]", "[['./res/cache_images_/there', 'end', 'image1']]",
                                  "accentblue()"), "line.column"},
        {"folder.scrvlt", "", "folder"},
    };
    // A folder under a note's name: the path exists, but there are no contents to read.
    fs::create_directories(notes_ / "folder.scrvlt");
    // Drops the confirmations shown while the window was prepared, so that the count below is that
    // of the failure alone.
    tk::call({"set", "::messages", ""});
    const WindowState before = windowState();
    const std::string mine = readBytes(notes_ / "mine.scrvlt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) writeBytes(notes_ / c.name, c.bytes);
        try {
            open(notes_ / c.name);
            ADD_FAILURE() << "opened";
        } catch (const tk::TclError &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find((notes_ / c.name).string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        }
        // Covers text, tags, pictures, binding and theme at once, after each file, so the row that
        // leaves a trace is named.
        EXPECT_EQ(windowState(), before);
        // One message, naming the file.
        const auto shown = messages();
        EXPECT_EQ(shown.size(), 1u);
        if (!shown.empty()) EXPECT_NE(shown.back().find((notes_ / c.name).string()), std::string::npos) << shown.back();
        tk::call({"set", "::messages", ""});
    }
    EXPECT_THROW(tk::call({"openFile", ""}), tk::TclError);
    EXPECT_EQ(windowState(), before);

    // The window is still bound to its own note: the tick saves it there and
    // no file that failed to open is written.
    tk::call({"autoSave"});
    // The text with the unsaved edit has reached the window's own file, so the binding outlived
    // all the failures.
    EXPECT_NE(readBytes(notes_ / "mine.scrvlt").find("the note in the window (edited)"), std::string::npos);
    EXPECT_NE(readBytes(notes_ / "mine.scrvlt"), mine);
    for (const Case &c : cases)
        if (!c.bytes.empty()) EXPECT_EQ(readBytes(notes_ / c.name), c.bytes) << c.name;
    EXPECT_FALSE(fs::exists(notes_ / "missing.scrvlt"));
}

// A file that is no note (none of the markers) is some other text file:
// it opens as an unbound note holding its text, and is never written.
TEST_F(DocumentTest, AFileWithoutMarkersOpensUnboundAndIsNeverWritten)
{
    tk::call({"accentgreen"});
    const auto tagsBefore = strings(tk::call({widgets::notes, "tag", "names"}));
    // The "<style>" in the middle of a line does not make the text a note; it is kept as ordinary
    // text.
    const std::string bytes = "first line\nsecond <style> line\n";
    writeBytes(notes_ / "plain.txt", bytes);
    open(notes_ / "plain.txt");
    // The first line end after "line" is the file's own, the second is the one Tk keeps after the
    // last line.
    EXPECT_EQ(text("1.0", "end"), "first line\nsecond <style> line\n\n");
    EXPECT_EQ(strings(tk::call({widgets::notes, "tag", "names"})), tagsBefore);
    EXPECT_STREQ(noteWindow().theme().name, "green");
    EXPECT_FALSE(noteWindow().path());
    tk::call({widgets::notes, "insert", "1.0", "the "});
    // The window has an edit but no binding, so the tick has nowhere to write and the text file
    // keeps its bytes.
    tk::call({"autoSave"});
    EXPECT_EQ(readBytes(notes_ / "plain.txt"), bytes);
    // The first save asks for a note file.
    saveAs(notes_ / "plain.scrvlt");
    EXPECT_EQ(readBytes(notes_ / "plain.txt"), bytes);
    // The file's last line end is part of the content here, so it comes before the blank line that
    // closes the section. The theme is the window's own, as the text file named none.
    EXPECT_EQ(readBytes(notes_ / "plain.scrvlt"),
              noteText("the first line\nsecond <style> line\n", "[['1.0', 'end', ()]]", "[]", "accentgreen()"));
    EXPECT_EQ(noteWindow().path(), (notes_ / "plain.scrvlt").string());
}

TEST_F(DocumentTest, OutOfRangeRunIndicesAreClampedByTk)
{
    // The indices point outside the text on purpose. Before the first line they become 1.0, past
    // the end they become the end, 3.0 for a text of two lines, and a column that is too large
    // stops at the end of its line: 1.999 becomes 1.3 for "abc".
    writeBytes(notes_ / "clamped.scrvlt",
               noteText("abc\ndef", "[['-5.0', '1.2', ('bold',)], ['2.1', 'end+1000000c', ('code',)], ['1.1', '1.999', ('link',)]]",
                        "[]", "accentyellow()"));
    open(notes_ / "clamped.scrvlt");
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.0", "1.2"}));
    EXPECT_EQ(tagRanges("code"), (std::vector<std::string>{"2.1", "3.0"}));
    EXPECT_EQ(tagRanges("link"), (std::vector<std::string>{"1.1", "1.3"}));
}

TEST_F(DocumentTest, UndoStopsAtTheOpenedNote)
{
    setText("earlier");
    // Empties the undo stack, so that the steps found later belong to the opening and not to the
    // preparation.
    tk::call({widgets::notes, "edit", "reset"});
    tk::call({"set", "::messageAnswer", "no"});  // the unbound note is not kept
    for (const char *how : {"command line", "menu"}) {
        // The note opened before is saved first with its text: each way
        // opens a file of its own.
        const fs::path file = notes_ / (std::string(how) + ".scrvlt");
        writeBytes(file, noteText("opened", "[['1.0', 'end', ()]]", "[]", "accentyellow()"));
        if (std::string(how) == "menu") {
            tk::call({"set", "::openAnswer", file.string()});
            tk::call({"openFileChoose"});
        } else {
            open(file);
        }
        EXPECT_EQ(text(), "opened") << how;
        EXPECT_FALSE(tk::call({widgets::notes, "edit", "canundo"}).toBool()) << how;
        tk::call({widgets::notes, "insert", "end-1c", "x"});
        // Closes the undo step, so that the typed letter is one step of its own.
        tk::call({widgets::notes, "edit", "separator"});
        // More steps than there are edits. The surplus ones must do nothing; if the opening itself
        // could be undone, they would bring back "earlier" or an empty text, and the tick below
        // would save it.
        for (int i = 0; i < 5; ++i) tk::call({"undoNote"});
        EXPECT_EQ(text(), "opened") << how;
        tk::call({"autoSave"});
        EXPECT_EQ(readBytes(file), noteText("opened", "[['1.0', 'end', ()]]", "[]", "accentyellow()")) << how;
        setText("earlier");
    }
}

TEST_F(DocumentTest, TclSyntaxInPathsTagsAndStemsIsOnlyText)
{
    const fs::path folder = dir_->path() / "$HOME";
    fs::create_directories(folder);
    const fs::path note = folder / "[exec touch x].scrvlt";
    // The names of the cached files are Tcl code as well, because the path of a picture is passed
    // on when it is loaded.
    cachePicture(dir_->path() / "res" / "cache_images_" / "[exec touch p] $HOME.png");
    cachePicture(dir_->path() / "res" / "cache_images_" / "{\";set pwned 1;#}.png");
    const std::string pictures = "[['./res/cache_images_/[exec touch p] $HOME', '3.0', '[exec touch n]'], "
                                 "['./res/cache_images_/{\";set pwned 1;#}', '4.0', 'image2']]";
    // The last tag is a single backslash: the four in the source are two in the file, and the
    // notation reads them as one.
    const std::string style = "[['1.0', '1.2', ('[exec touch t]', '$HOME', 'a;set ::pwned 1')], "
                              "['1.2', 'end', ('\"; set ::pwned 1; #', '\\\\')]]";
    const std::string content = "[exec touch c] $HOME ${x} \\\n\"; set ::pwned 1; #";
    writeBytes(note, noteText(content, style, pictures, "accentpink()"));

    open(note);
    // The content has two lines, but the pictures belong at 3.0 and 4.0. The opening adds the two
    // line ends that are needed to reach those places.
    EXPECT_EQ(text(), content + "\n\n");
    EXPECT_EQ(tagRanges("[exec touch t]"), (std::vector<std::string>{"1.0", "1.2"}));
    EXPECT_EQ(tagRanges("a;set ::pwned 1"), (std::vector<std::string>{"1.0", "1.2"}));
    EXPECT_FALSE(tagRanges("\"; set ::pwned 1; #").empty());
    EXPECT_EQ(noteWindow().pictures.entries.size(), 2u);
    EXPECT_EQ(noteWindow().pictures.entries[0].name, "[exec touch n]");
    EXPECT_EQ(strings(tk::call({"set", "::messages"})).size(), 1u);
    EXPECT_EQ(strings(messages()[0]).back(), "Successfully opened note \"[exec touch x].scrvlt\"   ");

    tk::call({"saveNote"});
    const std::string written = readBytes(note);
    EXPECT_NE(written.find("'[exec touch n]'"), std::string::npos) << written;
    // A new interpreter has none of the tags and pictures of the first, so equal bytes after this
    // save show that the file alone carries the names unchanged.
    freshWindow();
    open(note);
    tk::call({"saveNote"});
    EXPECT_EQ(readBytes(note), written);

    // The variable would exist if one of the texts with "set" in it had been run as a script at
    // global level.
    EXPECT_FALSE(tk::call({"info", "exists", "::pwned"}).toBool());
    // Each "exec touch" names a file of its own, so a name found here would tell which text was
    // run: x for the path, p for the picture's stem, n for its name, t for the tag and c for the
    // content.
    for (const auto &entry : fs::recursive_directory_iterator(dir_->path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != "x" && name != "p" && name != "n" && name != "t" && name != "c") << entry.path();
    }
}
