// Accent themes: the active theme, the title bar and its controls, the emphColor
// tag, and the marks of the menu's radio entries.
#include "note/note_window.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "formatting/tag_styles.hpp"
#include "tests/support/fixture.hpp"

using ThemeTest = NoteWindowTest;

namespace {

// Written out apart from accentThemes, so that a change to that table is noticed. The order
// counts: entries are compared by index, and tests use themes[0] for Yellow and themes[2] for
// Green.
struct Expected {
    const char *label;
    const char *colour;
};
const Expected themes[] = {
    {"Yellow", "#E6B905"},
    {"Pink", "#EB8EC6"},
    {"Green", "#65BA5A"},
    {"Blue", "#59C0E7"},
};

// The radio mark: Tk's shared default variable for radio entries, which
// holds the label of the marked entry; "" when none is marked.
std::string markedEntry()
{
    // Reading a Tcl variable that was never set is an error, hence the check first.
    if (!tk::call({"info", "exists", "::selectedButton"}).toBool()) return "";
    return tk::call({"set", "::selectedButton"}).str();
}

// Compares the window's own record of the theme with what the widgets and the tag show. The radio
// mark is left to the callers, since it follows the menu and not the theme.
void expectTheme(const Expected &theme)
{
    EXPECT_STREQ(noteWindow().theme().label, theme.label);
    for (const std::string &item : noteWindow().accentItems) {
        // Both colours are needed: Tk draws a control in -activebackground while the pointer is
        // over it, so a stale one would flash the old theme.
        EXPECT_EQ(tk::call({item, "cget", "-background"}).str(), theme.colour) << item;
        EXPECT_EQ(tk::call({item, "cget", "-activebackground"}).str(), theme.colour) << item;
    }
    EXPECT_EQ(tk::call({widgets::titleBar, "cget", "-background"}).str(), theme.colour);
    EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "emphColor", "-foreground"}).str(), theme.colour);
    EXPECT_STREQ(noteWindow().theme().colour, theme.colour);
}

}  // namespace

TEST_F(ThemeTest, TableMatchesTheMenuAndTheNoteFileLines)
{
    // An ASSERT, because the loop indexes both tables with the same i.
    ASSERT_EQ(accentThemes.size(), std::size(themes));
    for (size_t i = 0; i < accentThemes.size(); ++i) {
        EXPECT_STREQ(accentThemes[i].label, themes[i].label);
        EXPECT_STREQ(accentThemes[i].colour, themes[i].colour);
        // The three spellings hang together: the name "pink" gives the command "accentpink", and
        // that gives the note file's line "accentpink()".
        EXPECT_EQ(std::string(accentThemes[i].operation) + "()", accentThemes[i].themeLine);
        EXPECT_EQ(std::string("accent") + accentThemes[i].name, accentThemes[i].operation);
    }
}

TEST_F(ThemeTest, StartsYellowWithNoEntryMarked)
{
    // The window starts with a theme that nobody chose in the menu, so the colour is set while no
    // entry is marked.
    EXPECT_STREQ(noteWindow().theme().name, "yellow");
    EXPECT_EQ(cget(widgets::titleBar, "-background"), "#E6B905");
    EXPECT_EQ(markedEntry(), "");
    EXPECT_STREQ(noteWindow().theme().themeLine, "accentyellow()");
}

TEST_F(ThemeTest, EachMenuEntryAppliesItsThemeAndTakesTheMark)
{
    // Every order of change is covered by going round twice.
    for (int round = 0; round < 2; ++round)
        for (const Expected &theme : themes) {
            // `invoke` acts as a click does: it stores the entry's value in the radio variable and
            // runs its command. The second round also covers the change from Blue back to Yellow.
            tk::call({widgets::mainMenu, "invoke", theme.label});
            expectTheme(theme);
            EXPECT_EQ(markedEntry(), theme.label);
        }
}

TEST_F(ThemeTest, RadioEntriesShareTheDefaultVariableAndTheirLabels)
{
    for (const Expected &theme : themes) {
        // markedEntry() reads this variable by name and expects labels in it, so both defaults
        // have to stay.
        EXPECT_EQ(tk::call({widgets::mainMenu, "entrycget", theme.label, "-variable"}).str(), "selectedButton");
        EXPECT_EQ(tk::call({widgets::mainMenu, "entrycget", theme.label, "-value"}).str(), theme.label);
    }
}

TEST_F(ThemeTest, HeadingEntryChangesNothing)
{
    // Green is chosen first because a reset to the starting yellow could otherwise not be told
    // from no change.
    tk::call({widgets::mainMenu, "invoke", "Green"});
    tk::call({widgets::mainMenu, "invoke", "Choose theme:"});
    expectTheme(themes[2]);
    EXPECT_EQ(markedEntry(), "Green");
}

TEST_F(ThemeTest, ThemeCommandsLeaveTheMarkAlone)
{
    tk::call({widgets::mainMenu, "invoke", "Pink"});
    // The command is called directly and not through the menu, so the colours turn green while the
    // mark stays on Pink.
    tk::call({"accentgreen"});
    expectTheme(themes[2]);
    EXPECT_EQ(markedEntry(), "Pink");
}

TEST_F(ThemeTest, EmphasisedTextRecoloursAtOnceAndLinksKeepTheirColour)
{
    setText("emphasis and a link");
    configureFormattingTag("link", noteWindow().theme());
    // The end of a range is exclusive: 1.0 to 1.8 covers the eight letters of "emphasis", and 1.15
    // to 1.19 covers "link".
    tk::call({widgets::notes, "tag", "add", "emphColor", "1.0", "1.8"});
    tk::call({widgets::notes, "tag", "add", "link", "1.15", "1.19"});
    for (const AccentTheme &theme : accentThemes) {
        tk::call({theme.operation});
        EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "emphColor", "-foreground"}).str(), theme.colour);
        EXPECT_EQ(tk::call({widgets::notes, "tag", "cget", "link", "-foreground"}).str(), "#00AFEC");
    }
    // The colour belongs to the tag and not to the characters, so four theme changes leave the
    // tagged range as it was.
    EXPECT_EQ(tagRanges("emphColor"), (std::vector<std::string>{"1.0", "1.8"}));
}

TEST_F(ThemeTest, ChoosingTheActiveThemeAgainChangesNothingButTheMark)
{
    // Yellow is already active. The command leaves the mark empty, and only the menu entry sets
    // it.
    tk::call({"accentyellow"});
    expectTheme(themes[0]);
    EXPECT_EQ(markedEntry(), "");
    tk::call({widgets::mainMenu, "invoke", "Yellow"});
    expectTheme(themes[0]);
    EXPECT_EQ(markedEntry(), "Yellow");
}

TEST_F(ThemeTest, ATickDueDuringTheUpdateSeesTheNewTheme)
{
    // The update that ends a theme change runs due timers; by then every
    // colour is set.
    tk::evalConstant("after 0 {set ::seenTitleBar [.window.titleBar cget -background];"
                     " set ::seenEmphasis [.window.notesFrame.notes tag cget emphColor -foreground]}");
    tk::call({"accentblue"});
    // The test never runs the event loop itself, so these variables exist only if the timer ran
    // inside the command. If it did not, reading them is an error.
    EXPECT_EQ(tk::call({"set", "::seenTitleBar"}).str(), "#59C0E7");
    EXPECT_EQ(tk::call({"set", "::seenEmphasis"}).str(), "#59C0E7");
}
