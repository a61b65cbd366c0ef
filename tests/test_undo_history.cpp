// Undo and redo of the note's content: every command is one step that undo
// takes back whole and redo puts back, tags and pictures included; typing
// keeps its steps; undo and redo reach the note's file.
#include "app/text_area.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/picture_files.hpp"
#include "tests/support/program.hpp"

#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The index `last` is exclusive: in "alpha gamma", 1.6 to 1.11 is the five letters of "gamma".
void addTag(const std::string &tag, const std::string &first, const std::string &last)
{
    tk::call({widgets::notes, "tag", "add", tag, first, last});
}

// Tk raises an error when there is nothing to undo or redo, and it arrives here as tk::TclError.
void edit(const char *what) { tk::call({widgets::notes, "edit", what}); }

// The text, with first..last selected.
void setTextOf(const std::string &text, const std::string &first, const std::string &last)
{
    // These edits enter the undo history themselves, so the tests call edit("reset") once the text
    // is prepared. Equal first and last make an empty range, which leaves nothing selected.
    tk::call({widgets::notes, "delete", "1.0", "end"});
    tk::call({widgets::notes, "insert", "1.0", text});
    tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
    tk::call({widgets::notes, "tag", "add", "sel", first, last});
}

class UndoHistoryTest : public NoteWindowTest {
protected:
    // Everything of the note's content: its text, where each tag starts
    // and ends, its pictures; the selection and the marks left out. Text
    // the text area keeps in several pieces reads as one.
    static std::string content()
    {
        // `dump` answers in threes: kind, value, index. Marks are not asked for, but a mark can
        // still split the text around it into two pieces.
        const std::vector<std::string> words =
            strings(tk::call({widgets::notes, "dump", "-text", "-tag", "-image", "1.0", "end"}));
        std::vector<std::string> items;
        bool afterText = false;
        for (size_t i = 0; i + 2 < words.size(); i += 3) {
            // Drops the start and end of the selection but keeps a piece of text that happens to
            // read "sel". afterText stays as it was, so text on both sides of a selection edge
            // still joins.
            if (words[i + 1] == "sel" && words[i] != "text") continue;
            if (words[i] == "text" && afterText) {
                // The piece goes in before the last bar, in front of the index, so the first
                // piece's index stays: "text|al|1.0" and then "pha" give "text|alpha|1.0".
                // Searching from the back keeps a bar within the text from being taken for the
                // separator.
                items.back().insert(items.back().rfind('|'), words[i + 1]);
                continue;
            }
            items.push_back(words[i] + "|" + words[i + 1] + "|" + words[i + 2]);
            // A tag edge or a picture ends the run, so text before and after it stays apart and
            // its place still counts in the comparison.
            afterText = words[i] == "text";
        }
        std::string all;
        for (const std::string &item : items) all += item + "\n";
        return all;
    }
};

// `prepare` runs before the history is reset, so what it does is not part of the step under test.
// `command` is the name of the Tcl command to run.
struct CommandCase {
    const char *name;
    std::function<void()> prepare;  // sets text, tags and the selection
    const char *command;
};

const CommandCase commandCases[] = {
    {"bold", [] { setTextOf("alpha gamma", "1.6", "1.11"); }, "bolder"},
    {"italic beside bold makes boldItalic",
     [] {
         // The selection and the bold range are the same five letters, so the command meets text
         // that is already bold throughout.
         setTextOf("alpha gamma", "1.6", "1.11");
         addTag("bold", "1.6", "1.11");
     },
     "italicizer"},
    {"underline off part of a range",
     [] {
         // The underline reaches past the selection on both sides, at 1.0 to 1.2 and 1.8 to 1.11,
         // so undo has to restore the middle without disturbing the ends.
         setTextOf("alpha gamma", "1.2", "1.8");
         addTag("underline", "1.0", "1.11");
     },
     "underliner"},
    {"strikethrough over underBold",
     [] {
         // Only "alpha" carries the underline, so one command meets both tagged and plain text in
         // the same selection.
         setTextOf("alpha gamma", "1.0", "1.11");
         addTag("underline", "1.0", "1.5");
     },
     "strikethrough"},
    {"code", [] { setTextOf("alpha gamma", "1.0", "1.5"); }, "codify"},
    {"link", [] { setTextOf("see www.example.org", "1.4", "1.19"); }, "link"},
    {"accent colour off",
     [] {
         setTextOf("alpha gamma", "1.0", "1.11");
         addTag("emphColor", "1.0", "1.11");
     },
     "setColor"},
    {"bullets on three lines",
     [] {
         // The bold word on the middle line makes the comparison cover a tag on a line that the
         // command changes, besides the text of the three lines.
         setTextOf("milk\neggs\nbread", "1.0", "3.5");
         addTag("bold", "2.0", "2.4");
     },
     "bulletList"},
    {"bullets off again",
     [] {
         setTextOf("milk\neggs", "1.0", "2.4");
         // The first run only sets the scene, and the reset that follows takes it out of the
         // history. The step under test is the second run.
         tk::call({"bulletList"});
         // Bullets lengthen the lines, so index 2.4 would no longer reach the end of the second
         // one. "2.end" does, whatever its length.
         tk::call({widgets::notes, "tag", "add", "sel", "1.0", "2.end"});
     },
     "bulletList"},
};

}  // namespace

TEST_F(UndoHistoryTest, EveryCommandIsOneStepThatUndoTakesBackAndRedoPutsBack)
{
    for (const CommandCase &c : commandCases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Without the reset, the steps of `prepare` would still be there to undo, and canundo
        // could not show that the command was a single step.
        edit("reset");
        const std::string before = content();
        tk::call({c.command});
        const std::string after = content();
        // If the command changed nothing, the comparisons below would hold without proving
        // anything.
        ASSERT_NE(after, before);
        ASSERT_TRUE(tk::call({widgets::notes, "edit", "canundo"}).toBool());
        edit("undo");
        EXPECT_EQ(content(), before);
        // Nothing is left after one undo, so the command did not split into several steps.
        EXPECT_FALSE(tk::call({widgets::notes, "edit", "canundo"}).toBool());
        edit("redo");
        EXPECT_EQ(content(), after);
        EXPECT_FALSE(tk::call({widgets::notes, "edit", "canredo"}).toBool());
        // The redone step has to be undoable again, with the same result as the first time.
        edit("undo");
        EXPECT_EQ(content(), before);
    }
}

TEST_F(UndoHistoryTest, TypingAfterAFormattingStepIsAStepOfItsOwn)
{
    setTextOf("alpha gamma", "1.6", "1.11");
    edit("reset");
    const std::string plain = content();
    tk::call({"bolder"});
    const std::string bold = content();
    // Two insertions in a row, with nothing between them to part them, make one step. They must
    // not join the formatting step before them.
    tk::call({widgets::notes, "insert", "end", " delta"});
    tk::call({widgets::notes, "insert", "end", " epsilon"});
    EXPECT_EQ(text(), "alpha gamma delta epsilon");
    // Takes back " epsilon" and " delta" together and stops at the bold text.
    edit("undo");
    EXPECT_EQ(content(), bold);
    edit("undo");
    EXPECT_EQ(content(), plain);
    edit("redo");
    // Two steps to put back: the bold first, then the typing.
    edit("redo");
    EXPECT_EQ(text(), "alpha gamma delta epsilon");
    // The text typed at the end did not grow the bold range.
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.6", "1.11"}));
}

// Deleting formatted text with a picture in it, as a cut does: undo puts
// back every tag and the picture under its name.
TEST_F(UndoHistoryTest, DeletedTextComesBackWithItsTagsAndPicture)
{
    tk::call({"image", "create", "photo", "dot", "-width", 4, "-height", 4});
    setTextOf("alpha gamma delta", "1.0", "1.0");
    // A picture takes up one index, so what follows moves by one: "gamma" now starts at 1.7 and
    // the text ends at 1.18.
    tk::call({widgets::notes, "image", "create", "1.6", "-image", "dot", "-name", "picture"});
    // The three tags meet the later deletion of 1.3 to 1.15 in different ways: bold loses its end,
    // code, which covers just the picture, goes whole, and the link loses its start.
    addTag("bold", "1.2", "1.9");
    addTag("code", "1.6", "1.7");
    addTag("link", "1.8", "1.18");
    edit("reset");
    const std::string before = content();
    // Cuts from the "h" of "alpha" up to the "l" of "delta", picture included. "alp" and "lta"
    // remain.
    tk::call({widgets::notes, "delete", "1.3", "1.15"});
    EXPECT_EQ(text(), "alplta");
    edit("undo");
    EXPECT_EQ(content(), before);
    // An embedded picture's name works as an index. It resolves only if undo brought the picture
    // back under that name.
    EXPECT_EQ(tk::call({widgets::notes, "index", "picture"}).str(), "1.6");
    edit("redo");
    EXPECT_EQ(text(), "alplta");
}

// Cut and paste, through the text area's own procedures, are a step each.
TEST_F(UndoHistoryTest, CutAndPasteAreAStepEach)
{
    // The selection takes in the space after "alpha" and the bold does not, so the cut removes a
    // tagged and a plain stretch together.
    setTextOf("alpha gamma", "1.0", "1.6");
    addTag("bold", "1.0", "1.5");
    edit("reset");
    const std::string before = content();
    tk::call({"tk_textCut", widgets::notes});
    EXPECT_EQ(text(), "gamma");
    // tk_textPaste inserts at the insertion mark. Moving the mark is no edit, so two undos still
    // take back the paste and then the cut.
    tk::call({widgets::notes, "mark", "set", "insert", "end"});
    tk::call({"tk_textPaste", widgets::notes});
    EXPECT_EQ(text(), "gammaalpha ");
    edit("undo");
    EXPECT_EQ(text(), "gamma");
    edit("undo");
    EXPECT_EQ(content(), before);
    edit("redo");
    edit("redo");
    EXPECT_EQ(text(), "gammaalpha ");
}

// The change to the accent theme is no content: undo passes it by.
TEST_F(UndoHistoryTest, TheAccentThemeStaysOutOfUndo)
{
    setTextOf("alpha gamma", "1.0", "1.5");
    edit("reset");
    tk::call({"bolder"});
    tk::call({"accentblue"});
    // One undo reaches past the later theme change and takes back the bold. That canundo is then
    // false shows that the theme left no step behind.
    edit("undo");
    EXPECT_TRUE(tagRanges("bold").empty());
    EXPECT_STREQ(noteWindow().theme().name, "blue");
    EXPECT_FALSE(tk::call({widgets::notes, "edit", "canundo"}).toBool());
}

// A tag change alone leaves the modified flag as it was; its undo and redo
// set it, so that the autosave tick writes the note.
TEST_F(UndoHistoryTest, UndoAndRedoOfATagChangeSetTheModifiedFlag)
{
    setTextOf("alpha gamma", "1.0", "1.5");
    edit("reset");
    tk::call({"codify"});
    // Cleared by hand, so that only the undo can be what sets it. The same goes for the redo
    // below.
    tk::call({widgets::notes, "edit", "modified", 0});
    edit("undo");
    EXPECT_TRUE(tk::call({widgets::notes, "edit", "modified"}).toBool());
    tk::call({widgets::notes, "edit", "modified", 0});
    edit("redo");
    EXPECT_TRUE(tk::call({widgets::notes, "edit", "modified"}).toBool());
}

// An inserted picture undone, the note saved without it (its entry leaves
// the picture list), then redone: it is back under its name, with its entry.
TEST_F(UndoHistoryTest, ARedonePictureInsertGetsItsEntryBack)
{
    picture_files::startVips();
    const fs::path file = dir_->path() / "picture.png";
    picture_files::pattern(40, 30).pngsave(file.c_str());
    // Replaces Tk's file dialog with a procedure that answers at once with the chosen path, so
    // photoInserter runs here without a user.
    tk::evalConstant("proc tk_getOpenFile args {return $::chosenPicture}");
    tk::call({"set", "::chosenPicture", file.string()});
    setTextOf("ab", "1.0", "1.0");
    tk::call({widgets::notes, "mark", "set", "insert", "1.1"});
    edit("reset");
    tk::call({"photoInserter"});
    // A reference, so the checks below see the list as undo, redo and the update leave it.
    std::vector<PictureEntry> &images = noteWindow().pictures.entries;
    ASSERT_EQ(images.size(), 1u);
    // A copy, because the list is emptied before the entry is compared again.
    const PictureEntry inserted = images.front();
    const std::string withPicture = content();

    edit("undo");
    EXPECT_EQ(text(), "ab");
    EXPECT_TRUE(strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"})).empty());
    // Called by hand here in place of a save. It drops the entry because the picture is no longer
    // in the text, so redo has to bring the entry back as well as the picture.
    keepPictureListUpToDate(noteWindow());
    EXPECT_TRUE(images.empty());

    edit("redo");
    EXPECT_EQ(content(), withPicture);
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.front().stem, inserted.stem);
    EXPECT_EQ(images.front().name, inserted.name);
    // Right after the redo only the stem and the name are compared. The whole entry has to match
    // once the list has been brought up to date.
    keepPictureListUpToDate(noteWindow());
    EXPECT_EQ(images.front(), inserted);
}

// Opening a note starts the history anew, and the text the window had
// before is not kept for it.
TEST_F(UndoHistoryTest, NothingBeforeANewHistoryComesBack)
{
    setTextOf("old", "1.0", "1.3");
    tk::call({"bolder"});
    edit("reset");
    EXPECT_FALSE(tk::call({widgets::notes, "edit", "canundo"}).toBool());
    // The error is the proof: a step left over from before the reset would be undone without one.
    EXPECT_THROW(edit("undo"), tk::TclError);
    EXPECT_THROW(edit("redo"), tk::TclError);
    EXPECT_EQ(text(), "old");
}

// ---- the real program ------------------------------------------------------

namespace {

// A whole note file with no pictures and the yellow theme. `style` goes in verbatim, as a list of
// ranges such as ['1.0', 'end', ()], each with its tags in the brackets.
std::string noteFile(const std::string &content, const std::string &style)
{
    return "<content>\n" + content + "\n\n</content>\n\n<style>\n" + style +
           "\n</style>\n\n<images>\n[]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
}

// Waits until the note's file holds every one of `present` and none of
// `absent`.
bool fileShows(const fs::path &note, const std::vector<std::string> &present, const std::vector<std::string> &absent)
{
    // Both lists are checked against one and the same read, and a file that does not fit yet is
    // simply read again until the time is up. An empty file would satisfy `absent` on its own, so
    // the callers also name something that must be present.
    return waitUntil(
        [&] {
            const std::string saved = readBytes(note);
            for (const std::string &part : present)
                if (saved.find(part) == std::string::npos) return false;
            for (const std::string &part : absent)
                if (saved.find(part) != std::string::npos) return false;
            return true;
        },
        15s);
}

// Matches the whole block with its closing tag, in the shape that noteFile() writes. That keeps
// "alpha gamma" from being found in a note that reads "alpha gamma delta".
std::string content(const std::string &text) { return "<content>\n" + text + "\n\n</content>"; }

// Selects the word before the cursor (at the text's end), as a user does.
void selectLastWord() { shell("xdotool key ctrl+shift+Left"); }

}  // namespace

TEST(UndoProgram, BoldUndoneAndRedoneReachesTheFile)
{
    const NoteCopy copy;
    writeBytes(copy.note, noteFile("alpha gamma", "[['1.0', 'end', ()]]"));
    Program program({copy.note.string()}, {}, copy.dir);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    selectLastWord();
    shell("xdotool key ctrl+b");
    // The range 1.6 to 1.11 is "gamma". The bracket is left open because the text searched for
    // does not fix which other tags stand beside 'bold'.
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma"), "['1.6', '1.11', (", "'bold'"}, {}))
        << readBytes(copy.note);
    shell("xdotool key ctrl+z");
    // The undo has to be seen in the file before the next key: the redo leads back to the same
    // text as the bold did, so without this wait the old file would pass for the redone one.
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma")}, {"bold"})) << readBytes(copy.note);
    shell("xdotool key ctrl+y");
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma"), "['1.6', '1.11', (", "'bold'"}, {}))
        << readBytes(copy.note);
    // The usual redo key on Linux too.
    shell("xdotool key ctrl+z");
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma")}, {"bold"})) << readBytes(copy.note);
    shell("xdotool key ctrl+shift+z");
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma"), "['1.6', '1.11', (", "'bold'"}, {}))
        << readBytes(copy.note);
    EXPECT_TRUE(program.running());
}

TEST(UndoProgram, TypingAfterBoldThenTwoUndos)
{
    const NoteCopy copy;
    writeBytes(copy.note, noteFile("alpha gamma", "[['1.0', 'end', ()]]"));
    Program program({copy.note.string()}, {}, copy.dir);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    selectLastWord();
    // End drops the selection and puts the cursor after the word. Typing would otherwise replace
    // the selected "gamma".
    shell("xdotool key ctrl+b End");
    shell("xdotool type --delay 20 ' delta'");
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma delta"), "'bold'"}, {})) << readBytes(copy.note);
    // One undo removes the six typed characters together and leaves the bold word.
    shell("xdotool key ctrl+z");
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma"), "['1.6', '1.11', (", "'bold'"}, {}))
        << readBytes(copy.note);
    shell("xdotool key ctrl+z");
    EXPECT_TRUE(fileShows(copy.note, {content("alpha gamma")}, {"bold"})) << readBytes(copy.note);
}

namespace {

struct ProgramCase {
    const char *name;
    const char *style;  // of the note as it opens, "alpha gamma"
    std::function<void(const std::string &window, const fs::path &dir)> act;
    // In the file after the command and after its redo; after its undo the
    // file holds `undone` and none of `done`.
    std::vector<std::string> done;
    // Has to name something that tells the old state from the new, or at least shows that the file
    // is complete. Where the text itself does not change, the missing `done` carries the proof.
    std::vector<std::string> undone;
};

std::vector<std::string> visibleWindows(const std::string &title)
{
    // xdotool reads the name as a pattern, so the anchors keep a window whose title merely
    // contains these words out of the result. It prints one id per line, and no match gives an
    // empty list.
    std::istringstream ids(shell("xdotool search --onlyvisible --name " + shellQuote("^" + title + "$") + " 2>/dev/null"));
    std::vector<std::string> found;
    for (std::string id; ids >> id;) found.push_back(id);
    return found;
}

const ProgramCase programCases[] = {
    {"italic_on_bold", "[['1.0', '1.6', ()], ['1.6', '1.11', ('bold',)], ['1.11', 'end', ()]]",
     [](const std::string &, const fs::path &) {
         // "gamma" is bold as the note opens. The closing quote in "'bold'" matters: without it
         // the text would also be found in 'boldItalic', and the undone state would look the same
         // as the done one.
         selectLastWord();
         shell("xdotool key ctrl+i");
     },
     {"'boldItalic'"}, {"'bold'"}},
    {"code", "[['1.0', 'end', ()]]",
     [](const std::string &, const fs::path &) {
         // Code leaves the text as it is, so after the undo it is the missing 'code' that shows
         // the change is gone.
         selectLastWord();
         shell("xdotool key ctrl+t");
     },
     {"'code'"}, {content("alpha gamma")}},
    {"link", "[['1.0', 'end', ()]]",
     [](const std::string &, const fs::path &) {
         selectLastWord();
         shell("xdotool key ctrl+k");
     },
     {"'link'"}, {content("alpha gamma")}},
    {"bullet", "[['1.0', 'end', ()]]",
     [](const std::string &window, const fs::path &) {
         // Selects the whole line first, so that the click on the bullet button finds something to
         // work on.
         shell("xdotool key ctrl+a");
         clickIn(window, widgets::bullet);
     },
     {content("\t\u2022  alpha gamma"), "'bullet'"}, {content("alpha gamma")}},
    {"picture", "[['1.0', 'end', ()]]",
     [](const std::string &window, const fs::path &dir) {
         picture_files::startVips();
         picture_files::pattern(60, 40).pngsave((dir / "picture.png").c_str());
         clickIn(window, widgets::photoInsert);
         std::vector<std::string> dialogs;
         // The dialog comes up some time after the click. The condition keeps the ids it finds, so
         // the dialog can be addressed below. A failed ASSERT leaves only this function, and the
         // test goes on to its own wait for `done`.
         ASSERT_TRUE(waitUntil([&] { return !(dialogs = visibleWindows("Choose an Image:")).empty(); }));
         // Keys go to the active window. Typed too early, the path would end up in the note.
         shell("xdotool windowactivate --sync " + dialogs.front() + " 2>/dev/null");
         shell("xdotool type --delay 5 " + shellQuote((dir / "picture.png").string()));
         shell("xdotool key Return");
         // The dialog has to be gone before the focus returns to the text area, because the test
         // sends its undo and redo keys there.
         ASSERT_TRUE(waitUntil([&] { return visibleWindows("Choose an Image:").empty(); }));
         focusTextArea(window);
     },
     {"<images>\n[['"}, {"<images>\n[]\n"}},
};

class UndoProgramCommand : public testing::TestWithParam<ProgramCase> {};

}  // namespace

TEST_P(UndoProgramCommand, IsUndoneInOneStepAndRedone)
{
    const ProgramCase &c = GetParam();
    const NoteCopy copy;
    writeBytes(copy.note, noteFile("alpha gamma", c.style));
    Program program({copy.note.string()}, {}, copy.dir);
    const std::string window = openForTyping(program);
    ASSERT_FALSE(window.empty()) << program.errors();
    c.act(window, copy.dir);
    // Waits for the command to reach the file, so that the undo is not sent before there is a step
    // to take back.
    ASSERT_TRUE(fileShows(copy.note, c.done, {})) << readBytes(copy.note) << program.errors();
    shell("xdotool key ctrl+z");
    // The old state must be back and no trace of the new one left after a single key press, which
    // is what makes the command one step.
    EXPECT_TRUE(fileShows(copy.note, c.undone, c.done)) << readBytes(copy.note);
    shell("xdotool key ctrl+y");
    EXPECT_TRUE(fileShows(copy.note, c.done, {})) << readBytes(copy.note);
    EXPECT_TRUE(program.running());
}

// The case's name becomes part of the test's name, and GoogleTest accepts only letters, digits and
// underscores there, as in "italic_on_bold".
INSTANTIATE_TEST_SUITE_P(Commands, UndoProgramCommand, testing::ValuesIn(programCases),
                         [](const auto &info) { return std::string(info.param.name); });
