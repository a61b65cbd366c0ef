// The four font toggles: every row of each decision table, the tags each
// run configures, and the edge cases where only the first selected
// character decides.
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"

#include <algorithm>
#include <set>

namespace {

// A combined name ends with the toggle that made it: bold switched on over italic gives
// "italicBold", italic over bold gives "boldItalic". The two are separate tags, and each toggle
// knows only those ending in its own style.
const std::vector<std::string> styleTags{
    "bold",        "italic",       "underline",   "strikethrough", "italicBold", "underBold",
    "strikeBold",  "boldItalic",   "underItalic", "strikeItalic",  "boldUnder",  "italicUnder",
    "strikeUnder", "boldStrike",   "italicStrike", "underStrike"};

// The range excludes `last`, as in Tk: "1.0" to "1.4" covers four characters.
void addTag(const std::string &tag, const std::string &first, const std::string &last)
{
    tk::call({widgets::notes, "tag", "add", tag, first, last});
}

class FontTogglesTest : public NoteWindowTest {
protected:
    // The style tags that cover the whole of 1.0-1.4; fails on any style
    // tag that covers only part of it or reaches beyond it.
    static std::set<std::string> styleTagsOverWord()
    {
        // Tk returns a tag's ranges as a flat list of starts and ends, so a tag lying over the
        // word in one piece gives exactly two entries; one split in two would give four. A wrong
        // range is reported but the tag still counts as found.
        std::set<std::string> found;
        for (const std::string &tag : styleTags) {
            const auto ranges = tagRanges(tag);
            if (ranges.empty()) continue;
            EXPECT_EQ(ranges, (std::vector<std::string>{"1.0", "1.4"})) << tag;
            found.insert(tag);
        }
        return found;
    }

    static bool carries(const std::string &index, const std::string &tag)
    {
        const auto names = tagNamesAt(index);
        return std::find(names.begin(), names.end(), tag) != names.end();
    }
};

// One line of a decision table. `row` only labels a failure; the test runs `command` on a word
// tagged with `before` and compares with `after`.
struct RowCase {
    const char *command;
    int row;
    std::set<std::string> before;  // tags over the selected word
    std::set<std::string> after;
};

// clang-format off
const RowCase rowCases[] = {
    {"bolder", 1, {"bold"},          {}},
    {"bolder", 2, {"italicBold"},    {"italic"}},
    {"bolder", 3, {"underBold"},     {"underline"}},
    {"bolder", 4, {"strikeBold"},    {"strikethrough"}},
    {"bolder", 5, {"italic"},        {"italicBold"}},
    {"bolder", 6, {"underline"},     {"underBold"}},
    {"bolder", 7, {"strikethrough"}, {"strikeBold"}},
    {"bolder", 8, {},                {"bold"}},
    {"bolder", 8, {"boldItalic"},    {"boldItalic", "bold"}},
    // Row 1 comes first: only the first matching row acts.
    {"bolder", 1, {"bold", "italic"}, {"italic"}},
    {"italicizer", 1, {"italic"},        {}},
    {"italicizer", 2, {"boldItalic"},    {"bold"}},
    {"italicizer", 3, {"underItalic"},   {"underline"}},
    {"italicizer", 4, {"strikeItalic"},  {"strikethrough"}},
    {"italicizer", 5, {"bold"},          {"boldItalic"}},
    {"italicizer", 6, {"underline"},     {"underItalic"}},
    {"italicizer", 7, {"strikethrough"}, {"strikeItalic"}},
    {"italicizer", 8, {},                {"italic"}},
    {"italicizer", 8, {"italicBold"},    {"italicBold", "italic"}},
    {"underliner", 1, {"underline"},     {}},
    {"underliner", 2, {"boldUnder"},     {"bold"}},
    {"underliner", 3, {"italicUnder"},   {"italic"}},
    {"underliner", 4, {"strikeUnder"},   {"strikethrough"}},
    {"underliner", 5, {"bold"},          {"boldUnder"}},
    {"underliner", 6, {"italic"},        {"italicUnder"}},
    {"underliner", 7, {"strikethrough"}, {"strikeUnder"}},
    {"underliner", 8, {},                {"underline"}},
    {"underliner", 8, {"underBold"},     {"underBold", "underline"}},
    {"strikethrough", 1, {"strikethrough"}, {}},
    {"strikethrough", 2, {"boldStrike"},    {"bold"}},
    {"strikethrough", 3, {"italicStrike"},  {"italic"}},
    {"strikethrough", 4, {"underStrike"},   {"underline"}},
    {"strikethrough", 5, {"bold"},          {"boldStrike"}},
    {"strikethrough", 6, {"italic"},        {"italicStrike"}},
    {"strikethrough", 7, {"underline"},     {"underStrike"}},
    {"strikethrough", 8, {},                {"strikethrough"}},
    {"strikethrough", 8, {"italicBold"},    {"italicBold", "strikethrough"}},
};
// clang-format on

TEST_F(FontTogglesTest, EveryDecisionRowActsOnTheWholeSelection)
{
    for (const RowCase &c : rowCases) {
        SCOPED_TRACE(std::string(c.command) + " row " + std::to_string(c.row));
        setText("abcd efgh");
        // Clears what the case before left, so that only the tags in `before` can decide.
        for (const std::string &tag : styleTags) tk::call({widgets::notes, "tag", "remove", tag, "1.0", "end"});
        for (const std::string &tag : c.before) addTag(tag, "1.0", "1.4");
        // Stands for a tag that is in none of the tables; it must survive every toggle.
        addTag("code", "1.0", "1.4");
        select("1.0", "1.4");
        // "break" keeps Tk from running further bindings for the same key press.
        EXPECT_EQ(tk::call({c.command}).str(), "break");
        // Compared as a whole set, so a tag too many fails as much as a missing one. Row 8 over
        // "boldItalic" must therefore leave both "boldItalic" and "bold".
        EXPECT_EQ(styleTagsOverWord(), c.after);
        // Tags the row does not name, and the selection, stay as they were.
        EXPECT_EQ(tagRanges("code"), (std::vector<std::string>{"1.0", "1.4"}));
        EXPECT_EQ(tagRanges("sel"), (std::vector<std::string>{"1.0", "1.4"}));
        EXPECT_EQ(text(), "abcd efgh");
    }
}

TEST_F(FontTogglesTest, EachRunConfiguresItsFourTagsInOrder)
{
    struct Case {
        const char *command;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"bolder", {"bold", "italicBold", "underBold", "strikeBold"}},
        {"italicizer", {"italic", "boldItalic", "underItalic", "strikeItalic"}},
        {"underliner", {"underline", "boldUnder", "italicUnder", "strikeUnder"}},
        {"strikethrough", {"strikethrough", "boldStrike", "italicStrike", "underStrike"}},
    };
    // Tk's text widget has "sel" from the start. The list grows over the cases instead of starting
    // afresh, because tags stay in the widget: 5 names after the first toggle, then 9, 13 and 17.
    std::vector<std::string> expected{"sel"};
    for (const Case &c : cases) {
        setText("abcd");
        select("1.0", "1.2");
        // The commands accept one argument, the event a key binding passes; they do not need it.
        tk::call({c.command, "<event>"});
        for (const std::string &tag : c.tags) {
            if (std::find(expected.begin(), expected.end(), tag) == expected.end()) expected.push_back(tag);
            EXPECT_FALSE(tk::call({widgets::notes, "tag", "cget", tag, "-font"}).empty()) << tag;
        }
        // `tag names` lists tags from the lowest rank to the highest.
        EXPECT_EQ(strings(tk::call({widgets::notes, "tag", "names"})), expected) << c.command;
    }
}

TEST_F(FontTogglesTest, TogglingTwiceGivesThePlainTextBack)
{
    for (const char *command : {"bolder", "italicizer", "underliner", "strikethrough"}) {
        setText("abcd");
        select("1.0", "1.4");
        tk::call({command});
        // Plain text takes row 8, which adds the single plain tag; the second run then finds that
        // tag and takes row 1.
        EXPECT_EQ(styleTagsOverWord().size(), 1u) << command;
        tk::call({command});
        EXPECT_TRUE(styleTagsOverWord().empty()) << command;
    }
}

TEST_F(FontTogglesTest, BoldThenItalicThenItalicAgainRestoresBold)
{
    setText("abcd");
    select("1.0", "1.4");
    tk::call({"bolder"});
    tk::call({"italicizer"});
    // Row 5 replaced "bold" by "boldItalic" instead of adding a second tag. Row 2 of the same
    // toggle turns it back below.
    EXPECT_EQ(styleTagsOverWord(), std::set<std::string>{"boldItalic"});
    tk::call({"italicizer"});
    EXPECT_EQ(styleTagsOverWord(), std::set<std::string>{"bold"});
}

// No row of the bold toggle names "boldItalic", so the text counts as plain. The first run adds
// "bold" beside it by row 8, and the second removes just that by row 1, so the toggle goes round
// without ever reaching "boldItalic".
TEST_F(FontTogglesTest, BoldCannotBeTakenOffBoldItalicText)
{
    setText("abcd");
    addTag("boldItalic", "1.0", "1.4");
    select("1.0", "1.4");
    tk::call({"bolder"});
    EXPECT_EQ(styleTagsOverWord(), (std::set<std::string>{"bold", "boldItalic"}));
    tk::call({"bolder"});
    EXPECT_EQ(styleTagsOverWord(), std::set<std::string>{"boldItalic"});
}

// "underBold" was made by the bold toggle, and the underline toggle has no row for it. Row 8
// applies although the text is underlined already.
TEST_F(FontTogglesTest, UnderlineIsAddedBesideUnderBold)
{
    setText("abcd");
    addTag("underBold", "1.0", "1.4");
    select("1.0", "1.4");
    tk::call({"underliner"});
    EXPECT_EQ(styleTagsOverWord(), (std::set<std::string>{"underBold", "underline"}));
}

TEST_F(FontTogglesTest, OnlyTheFirstSelectedCharacterDecides)
{
    // First character bold, the rest plain: bold goes from all of it.
    setText("abcdefgh");
    // Only the "a" is bold. Row 1 removes over "1.0" to "1.8", and had the other seven characters
    // been asked, bold would have been added.
    addTag("bold", "1.0", "1.1");
    select("1.0", "1.8");
    tk::call({"bolder"});
    EXPECT_TRUE(tagRanges("bold").empty());

    // First character plain, the rest italic: bold goes over all of it and
    // the italic part keeps italic beside it.
    setText("abcdefgh");
    // The "a" alone is plain, which selects row 8. Had the italic characters been looked at one by
    // one, they would have become "italicBold".
    addTag("italic", "1.1", "1.8");
    select("1.0", "1.8");
    tk::call({"bolder"});
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.0", "1.8"}));
    EXPECT_EQ(tagRanges("italic"), (std::vector<std::string>{"1.1", "1.8"}));
    EXPECT_TRUE(tagRanges("italicBold").empty());
}

TEST_F(FontTogglesTest, ARowRemovesOverTheWholeSelectionAndAddsToEveryCharacter)
{
    // Bold on the first and last characters only; the first decides row 5
    // of the italic toggle, which replaces bold by boldItalic everywhere.
    setText("abcdefgh");
    // "ab" and "gh" are bold and "cdef" is plain. After the toggle the plain middle has
    // "boldItalic" too, in a single range from end to end.
    addTag("bold", "1.0", "1.2");
    addTag("bold", "1.6", "1.8");
    select("1.0", "1.8");
    tk::call({"italicizer"});
    EXPECT_TRUE(tagRanges("bold").empty());
    EXPECT_EQ(tagRanges("boldItalic"), (std::vector<std::string>{"1.0", "1.8"}));
}

TEST_F(FontTogglesTest, APictureInTheSelectionTakesTagsLikeACharacter)
{
    tk::call({"image", "create", "photo", "dot", "-width", 4, "-height", 4});
    setText("abcd");
    // An embedded picture takes up one index like a character: "abcd" with the picture at "1.2"
    // runs to "1.5", which is why the selection ends there.
    tk::call({widgets::notes, "image", "create", "1.2", "-image", "dot"});
    select("1.0", "1.5");
    tk::call({"strikethrough"});
    EXPECT_EQ(tagRanges("strikethrough"), (std::vector<std::string>{"1.0", "1.5"}));
    EXPECT_TRUE(carries("1.2", "strikethrough"));
    tk::call({"strikethrough"});
    EXPECT_FALSE(carries("1.2", "strikethrough"));
}

TEST_F(FontTogglesTest, WithNothingSelectedTheNoteStaysAsItWas)
{
    for (const char *command : {"bolder", "italicizer", "underliner", "strikethrough"}) {
        setText("abcd efgh");
        addTag("italic", "1.0", "1.4");
        // The cursor is then put inside the italic word, so a toggle that fell back on the word or
        // character at the cursor would show up in the tags.
        tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
        tk::call({widgets::notes, "mark", "set", "insert", "1.2"});
        testing::internal::CaptureStderr();
        // The key press counts as handled even when there is nothing to do.
        EXPECT_EQ(tk::call({command, "<event>"}).str(), "break");
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text(), "abcd efgh");
        EXPECT_EQ(tagRanges("italic"), (std::vector<std::string>{"1.0", "1.4"}));
        // Checks the other fifteen style tags one by one, so a stray tag is named in the failure.
        for (const std::string &tag : styleTags)
            if (tag != "italic") EXPECT_TRUE(tagRanges(tag).empty()) << command << " " << tag;
        // Exactly one line, which must name the command that was run.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(std::string(command) + ": nothing is selected"), std::string::npos)
            << errors;
    }
}

TEST_F(FontTogglesTest, MoreThanTheEventArgumentIsAnError)
{
    setText("abcd");
    select("1.0", "1.4");
    // One argument is the event; two make the command fail as a Tcl error. The empty range after
    // it shows that the arguments are checked before any tag is touched.
    EXPECT_THROW(tk::call({"bolder", "a", "b"}), tk::TclError);
    EXPECT_TRUE(tagRanges("bold").empty());
}

}  // namespace
