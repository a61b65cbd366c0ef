// The code, link and colour toggles: one tag each, decided by the first
// selected character; precedence between tags that set the same option.
#include "note/note_window.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"

namespace {

using CodeLinkColorTest = NoteWindowTest;

// Calls the toggle commands straight in the test's Tcl interpreter, without key presses, and reads
// the outcome from the text widget's tags. The first tests run one table of commands and tags
// through the same cases, so a new toggle of this kind needs only a row there. The fixture
// supplies the note window and the helpers that set text, select and list ranges. The precedence
// tests measure how wide a character is drawn, because a character can carry two tags with a font
// while just one of them shows.
struct Toggle {
    const char *command;
    const char *tag;
};
const Toggle toggles[] = {{"codify", "code"}, {"link", "link"}, {"setColor", "emphColor"}};

using Ranges = std::vector<std::string>;

// Tags the range directly, so a starting state does not depend on the command under test.
void addTag(const std::string &tag, const std::string &first, const std::string &last)
{
    tk::call({widgets::notes, "tag", "add", tag, first, last});
}

TEST_F(CodeLinkColorTest, TheFirstSelectedCharacterDecidesForTheWholeSelection)
{
    struct Case {
        const char *description;
        Ranges before;  // ranges of the toggle's tag before the run
        Ranges after;
    };
    const Case cases[] = {
        {"plain text gains the tag", {}, {"1.0", "1.8"}},
        {"tagged text loses it", {"1.0", "1.8"}, {}},
        {"a tagged first character takes it off everything", {"1.0", "1.1"}, {}},
        {"a plain first character puts it on everything", {"1.1", "1.8"}, {"1.0", "1.8"}},
    };
    // The trace names the command and the case, as the checks below are shared by all twelve
    // combinations.
    for (const Toggle &toggle : toggles)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(toggle.command) + ": " + c.description);
            setText("abcdefgh ijk");
            if (!c.before.empty()) addTag(toggle.tag, c.before[0], c.before[1]);
            // Bold is a bystander here: a toggle must leave other tags, the selection and the text
            // alone.
            addTag("bold", "1.0", "1.8");
            select("1.0", "1.8");
            // In Tk a binding that ends in "break" keeps the later bindings for the same event
            // from running.
            EXPECT_EQ(tk::call({toggle.command}).str(), "break");
            EXPECT_EQ(tagRanges(toggle.tag), c.after);
            EXPECT_EQ(tagRanges("bold"), (Ranges{"1.0", "1.8"}));
            EXPECT_EQ(tagRanges("sel"), (Ranges{"1.0", "1.8"}));
            EXPECT_EQ(text(), "abcdefgh ijk");
        }
}

TEST_F(CodeLinkColorTest, EachToggleConfiguresItsTag)
{
    setText("abcd");
    select("1.0", "1.4");
    // The commands are called both with an event argument and, for setColor below, without one.
    tk::call({"codify", "<event>"});
    tk::call({"link", "<event>"});
    // The theme has to be set before setColor, since the tag's colour follows it: #EB8EC6 here,
    // #E6B905 in the last test, where no theme is set.
    noteWindow().setTheme(*themeOfLine("accentpink()"));
    tk::call({"setColor"});
    EXPECT_FALSE(tk::call({widgets::notes, "tag", "cget", "code", "-font"}).empty());
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "link", "-foreground"}).str(), "#00AFEC");
    EXPECT_EQ(tk::call({"font", "actual", tk::call({widgets::notes, "tag", "cget", "link", "-font"}),
                        "-underline"})
                  .str(),
              "1");
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "emphColor", "-foreground"}).str(), "#EB8EC6");
    // Tk lists tags from lowest to highest priority and a new tag goes on top, so this checks the
    // order of creation and that no other tag was made.
    EXPECT_EQ(strings(tk::call({widgets::notes, "tag", "names"})),
              (std::vector<std::string>{"sel", "code", "link", "emphColor"}));
}

// Which font the first character is drawn in, told apart by width: the
// code font is fixed-width, the bold text font is not.
class PrecedenceTest : public NoteWindowTest {
protected:
    static int drawnWidthOfFirstCharacter()
    {
        // bbox gives x, y, width and height of a character, but an empty list while it is not
        // displayed, so pending layout must be done first. Element 2 is the width.
        update();
        return static_cast<int>(
            tk::call({widgets::notes, "bbox", "1.0"}).elements().at(2).toInt());
    }
    static int widthIn(const std::string &tag)
    {
        tk::Obj font = tk::call({widgets::notes, "tag", "cget", tag, "-font"});
        // Measures the same letter that the tests put in the note. A narrow "i" shows the
        // difference best, as a fixed-width font gives it a full cell.
        return static_cast<int>(tk::call({"font", "measure", font, "i"}).toInt());
    }
};

TEST_F(PrecedenceTest, CodeMadeAfterBoldShowsTheCodeFont)
{
    setText("iiii");
    select("1.0", "1.4");
    tk::call({"bolder"});
    tk::call({"codify"});
    // If both fonts drew "i" equally wide, the width below would prove nothing.
    ASSERT_NE(widthIn("code"), widthIn("bold"));
    EXPECT_EQ(tagNamesAt("1.0"), (std::vector<std::string>{"sel", "bold", "code"}));
    EXPECT_EQ(drawnWidthOfFirstCharacter(), widthIn("code"));
}

TEST_F(PrecedenceTest, BoldMadeAfterCodeShowsTheBoldFont)
{
    setText("iiii");
    select("1.0", "1.4");
    tk::call({"codify"});
    tk::call({"bolder"});
    ASSERT_NE(widthIn("code"), widthIn("bold"));
    // The reverse order of calls gives the reverse result: the tag created last has the higher
    // priority and its font wins.
    EXPECT_EQ(drawnWidthOfFirstCharacter(), widthIn("bold"));
}

TEST_F(CodeLinkColorTest, WithNothingSelectedTheNoteStaysAsItWas)
{
    for (const Toggle &toggle : toggles) {
        setText("abcd efgh");
        addTag(toggle.tag, "1.5", "1.9");
        // Clears any selection, so that the command meets an empty one while its tag is already on
        // "efgh".
        tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
        // The command reports the missing selection on stderr rather than by a Tcl error, so the
        // output is captured around this one call.
        testing::internal::CaptureStderr();
        EXPECT_EQ(tk::call({toggle.command}).str(), "break");
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text(), "abcd efgh");
        EXPECT_EQ(tagRanges(toggle.tag), (Ranges{"1.5", "1.9"})) << toggle.command;
        EXPECT_NE(errors.find(std::string(toggle.command) + ": nothing is selected"), std::string::npos)
            << errors;
    }
    // The tags were configured all the same.
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "link", "-foreground"}).str(), "#00AFEC");
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "emphColor", "-foreground"}).str(), "#E6B905");
}

}  // namespace
