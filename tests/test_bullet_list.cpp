// The list toggle: the bullet prefix, the text it rewrites and exactly
// which characters carry "bullet" afterwards; the formatting and the
// pictures of the selected text stay, and undo takes one bulleting back in
// one step.
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <utility>

namespace {

using BulletListTest = NoteWindowTest;
using Ranges = std::vector<std::string>;

// Four characters, so four text positions, though six bytes in UTF-8. The indices written out
// below rest on this: item text in a line that starts with a prefix begins at column 4.
const std::string prefix = "\t\u2022  ";

// As in Tk, `last` is the first position that does not get the tag: "1.0" to "1.4" tags columns 0
// to 3.
void addTag(const std::string &tag, const std::string &first, const std::string &last)
{
    tk::call({widgets::notes, "tag", "add", tag, first, last});
}

struct Case {
    const char *description;
    std::string before;
    // Empty, or one start and end pair; the test reads only the first two entries.
    Ranges bulletBefore;
    std::string first, last;  // the selection
    std::string after;
    // The flat list of starts and ends that Tk reports, compared whole, so a stray second run
    // fails the case as much as a wrong end does.
    Ranges bulletAfter;
};

const Case cases[] = {
    {"a line of four letters without its line break",
     "abcd\nefgh", {}, "1.0", "1.4",
     prefix + "abcd\nefgh", {"1.0", "1.8"}},
    {"two lines with the line break between them",
     "abcd\nefgh\n", {}, "1.0", "2.4",
     prefix + "abcd\n" + prefix + "efgh\n", {"1.0", "2.8"}},
    {"the seventeen characters back to two lines",
     prefix + "abcd\n" + prefix + "efgh\n", {"1.0", "2.8"}, "1.0", "2.8",
     "abcd\nefgh\n", {}},
    {"a selection that ends just after a line break",
     "abcd\nefgh", {}, "1.0", "2.0",
     prefix + "abcd\n" + prefix + "efgh", {"1.0", "2.4"}},
    {"a selection that starts in the middle of a line",
     "abcd efgh", {}, "1.5", "1.9",
     "abcd " + prefix + "efgh", {"1.5", "1.13"}},
    {"un-bulleting only the item text after a prefix",
     prefix + "abcd", {"1.0", "1.8"}, "1.4", "1.8",
     prefix + "abcd", {"1.0", "1.4"}},
    {"un-bulleting a lone prefix",
     prefix + "abcd", {"1.0", "1.8"}, "1.0", "1.4",
     "abcd", {"1.0", "1.4"}},
    {"a plain first line and an already bulleted second line",
     "abcd\n" + prefix + "efgh", {"2.0", "2.8"}, "1.0", "2.8",
     prefix + "abcd\n" + prefix + prefix + "efgh", {"1.0", "2.12"}},
    {"un-bulleting takes out prefixes wherever they stand",
     prefix + "ab" + prefix + "cd\n" + prefix + "ef", {"1.0", "2.6"}, "1.0", "2.6",
     "abcd\nef", {}},
    {"everything, the text area's last line break too: no empty item after the last line",
     "abcd\nefgh", {}, "1.0", "end",
     prefix + "abcd\n" + prefix + "efgh", {"1.0", "2.8"}},
    {"everything, with an empty last line that stays without a bullet",
     "abcd\nefgh\n", {}, "1.0", "end",
     prefix + "abcd\n" + prefix + "efgh\n", {"1.0", "3.0"}},
    {"the empty last line alone starts a list",
     "abcd\n", {}, "2.0", "end",
     "abcd\n" + prefix, {"2.0", "2.4"}},
    {"everything back, the last line break too",
     prefix + "abcd\n" + prefix + "efgh\n" + prefix, {"1.0", "3.4"}, "1.0", "end",
     "abcd\nefgh\n", {}},
    {"from the start of a later line to the very end, the line break before stays",
     "abcd\nefgh", {}, "2.0", "end",
     "abcd\n" + prefix + "efgh", {"2.0", "2.8"}},
    {"a selection that ends inside a prefix keeps that prefix",
     prefix + "ab\n" + prefix + "cd", {"1.0", "2.6"}, "1.0", "2.2",
     "ab\n" + prefix + "cd", {"2.2", "2.6"}},
    {"text with Tcl syntax in it",
     "[exec touch pwned] $env(HOME) {a} \\n", {}, "1.0", "1.end",
     prefix + "[exec touch pwned] $env(HOME) {a} \\n", {"1.0", "1.40"}},
};

TEST_F(BulletListTest, RewritesTheSelectionAndTagsExactlyTheNewText)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        setText(c.before);
        // A case must start with exactly the bullets it names, so what the case before it tagged
        // is taken off first.
        tk::call({widgets::notes, "tag", "remove", "bullet", "1.0", "end"});
        if (!c.bulletBefore.empty()) addTag("bullet", c.bulletBefore[0], c.bulletBefore[1]);
        select(c.first, c.last);
        // "break" is what tells Tk to run no further bindings for the event; the tests expect it
        // even when there was nothing to toggle.
        EXPECT_EQ(tk::call({"bulletList"}).str(), "break");
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(tagRanges("bullet"), c.bulletAfter);
        EXPECT_TRUE(tagRanges("sel").empty());
    }
    // The last case holds a bracketed exec. Had the toggle evaluated the text as Tcl instead of
    // passing it on as data, the command would have left this file in the current directory.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// The list toggle as a replacement, which loses formatting and pictures but
// says plainly what plain text must come out: replace the selected text by
// the new text built from it, then tag exactly that. The text area's last line
// break stays where it is and carries no "bullet" afterwards; a selection
// that holds it is bulleted up to it, and an empty last line before it gets
// no prefix, unless it is all that is bulleted.
constexpr const char *replacingModel = R"tcl(
proc replacingBulletList {w} {
    set prefix "\t\u2022  "
    set selected [$w get sel.first sel.last]
    set start [$w index sel.first]
    set holdsLastLineBreak [$w compare sel.last == end]
    set cursorInside [expr {[$w compare insert >= sel.first] && [$w compare insert <= sel.last]}]
    set isList [expr {"bullet" in [$w tag names sel.first]}]
    if {$isList} {
        set new [string map [list $prefix ""] [string map [list "\n$prefix" "\n"] $selected]]
        if {$holdsLastLineBreak} { set new [string range $new 0 end-1] }
    } else {
        if {$holdsLastLineBreak} { set selected [string range $selected 0 end-1] }
        set new $prefix[string map [list "\n" "\n$prefix"] $selected]
        if {$holdsLastLineBreak && [string index $selected end] eq "\n"} { set new [string range $new 0 end-4] }
    }
    $w delete $start [expr {$holdsLastLineBreak ? "end-1c" : "sel.last"}]
    $w mark set modelEnd $start
    $w insert $start $new
    $w tag [expr {$isList ? "remove" : "add"}] bullet $start modelEnd
    if {$holdsLastLineBreak} { $w tag remove bullet end-1c end }
    if {$cursorInside} { $w mark set insert modelEnd }
    $w tag remove sel 1.0 end
}
)tcl";

// Runs the command and the model on the same random state and compares text, bullets, cursor and
// selection. For "abcd\n" selected to the very end, the model drops the last line break, builds
// prefix, "abcd\n", prefix, and then cuts the final four characters, so the empty last line stays
// without a bullet.
TEST_F(BulletListTest, PlainTextComesOutAsIfTheSelectionWereReplaced)
{
    tk::evalConstant(replacingModel);
    // Line breaks and whole prefixes stand twice to come up twice as often. The loose tab, bullet
    // and space build near-prefixes that must not be taken for real ones, and the emoji makes
    // characters and positions differ.
    const std::string pieces[] = {"a", "b", "\n", "\n", prefix, prefix, "\t", "\u2022", " ", "\U0001F600"};
    // A fixed seed, so a failing run comes back the same on the next start.
    std::mt19937 random(21);
    // A number from 0 to bound - 1; the bound must be at least 1.
    const auto below = [&](long long bound) { return std::uniform_int_distribution<long long>(0, bound - 1)(random); };
    // Counts positions from the start of the text and across line ends, in the same unit as "count
    // -indices" below, so one number can name a place on a later line.
    const auto at = [](long long positions) { return "1.0 + " + std::to_string(positions) + " indices"; };
    int compared = 0;
    for (int run = 0; run < 400; ++run) {
        std::string before;
        // The loop runs down to 0 inclusive, which gives 1 to 14 pieces. The text is thus not
        // empty, and `length` is at least 1, as below(length) needs.
        for (long long piece = below(14); piece >= 0; --piece) before += pieces[below(std::size(pieces))];
        setText(before);
        // "end-1c" leaves out the line break that the text area keeps after the text.
        const long long length = tk::call({widgets::notes, "count", "-indices", "1.0", "end-1c"}).toInt();
        const long long first = below(length);
        // One run in five selects to the very end, the last line break included. Otherwise the end
        // lies between first + 1 and length: with length 10 and first 7, below(3) gives 8, 9 or
        // 10.
        const std::string last = below(5) == 0 ? "end" : at(first + 1 + below(length - first));
        const long long bulletFirst = below(length);
        // One to six positions after its start, capped at the end of the text.
        const std::string bulletLast = at(std::min(length, bulletFirst + 1 + below(6)));
        // Tags the first selected position in about half of the runs, so that un-bulleting, which
        // is chosen there, is tried about as often as bulleting.
        const bool listAtStart = below(2) == 0;
        const std::string cursor = at(below(length + 1));
        // Builds the state from scratch, since the first of the two commands has changed it. It
        // draws one random number itself, for the extra bullet run, so two calls agree only if the
        // generator stands at the same place before both.
        const auto prepare = [&] {
            setText(before);
            tk::call({widgets::notes, "tag", "remove", "bullet", "1.0", "end"});
            if (below(2) == 0) addTag("bullet", at(bulletFirst), bulletLast);
            if (listAtStart) addTag("bullet", at(first), at(first + 1));
            tk::call({widgets::notes, "mark", "set", "insert", cursor});
            select(at(first), last);
        };
        // What a user could tell apart afterwards: the text, the bullet runs, the cursor and what
        // is left of the selection.
        const auto outcome = [&] {
            return std::vector<std::string>{text(), tk::call({widgets::notes, "tag", "ranges", "bullet"}).str(),
                                            tk::call({widgets::notes, "index", "insert"}).str(),
                                            tk::call({widgets::notes, "tag", "ranges", "sel"}).str()};
        };
        // A copy of the generator as it stands before prepare() draws; putting it back later makes
        // the second prepare() take the same choice.
        const std::mt19937 same = random;
        prepare();
        const std::string selection = tk::call({widgets::notes, "tag", "ranges", "sel"}).str();
        // Positions inside a character outside the Basic Multilingual Plane
        // can make the selection empty.
        if (selection.empty()) continue;
        // Counts only the runs that reach the comparison; the model reads sel.first, which Tk
        // refuses when nothing is selected.
        ++compared;
        tk::call({"replacingBulletList", widgets::notes});
        const std::vector<std::string> expected = outcome();
        random = same;
        prepare();
        tk::call({"bulletList"});
        const auto actual = outcome();
        EXPECT_EQ(actual, expected) << "text " << testing::PrintToString(before) << ", selection " << selection;
    }
    // Keeps the test from passing on skipped runs: more than 300 of the 400 must really have been
    // compared.
    EXPECT_GT(compared, 300);
}

TEST_F(BulletListTest, LengthsComeFromTheTextAreaNotFromBytes)
{
    // Characters outside the Basic Multilingual Plane take two positions.
    setText("a\U0001F600b\nnext");
    select("1.0", "1.end");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), prefix + "a\U0001F600b\nnext");
    // Asked of the text area instead of written out, so the check follows its own count: 4 for the
    // prefix, 1 + 2 + 1 for the text, so 1.8. Counting UTF-8 bytes would give 12.
    const std::string lineEnd = tk::call({widgets::notes, "index", "1.end"}).str();
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.0", lineEnd}));
    // The toggle clears the selection, so going back needs a new one, now reaching over the prefix
    // as well.
    select("1.0", "1.end");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), "a\U0001F600b\nnext");
    EXPECT_TRUE(tagRanges("bullet").empty());
}

TEST_F(BulletListTest, TheCursorEndsJustAfterTheNewText)
{
    setText("abcd efgh");
    // Inside the selection but not at its end: a cursor merely pushed along by the prefix would
    // stand at 1.11, not at 1.13, the end of the new text (5 + 4 + 4).
    tk::call({widgets::notes, "mark", "set", "insert", "1.7"});
    select("1.5", "1.9");
    tk::call({"bulletList"});
    EXPECT_EQ(tk::call({widgets::notes, "index", "insert"}).str(), "1.13");
}

TEST_F(BulletListTest, PrefixesTakeWhatSurroundsThem)
{
    setText("xx abcd yy");
    // Bold reaches past the selection on both sides, so the new prefix stands between bold
    // characters and must become bold too: the run grows by four, from 1.10 to 1.14, without a
    // gap. The bullet covers only the prefix and "abcd".
    addTag("bold", "1.0", "1.10");
    select("1.3", "1.7");
    tk::call({"bulletList"});
    EXPECT_EQ(tagRanges("bold"), (Ranges{"1.0", "1.14"}));
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.3", "1.11"}));
}

// Pictures and formatting in the selection, before and after a bulleting and
// the un-bulleting of the same text. Where each picture lies is the index of
// its name.
struct KeptCase {
    const char *description;
    // Without the pictures: Tk's plain text leaves them out, although a picture takes one position
    // in the indices.
    std::string text;
    // Put in one after the other, so a later index already counts the pictures before it.
    std::vector<std::pair<std::string, std::string>> pictures;  // name, index
    std::vector<std::array<std::string, 3>> tags;               // tag, first, last
    std::string first, last;                                    // the selection
    std::string bulleted;
    std::vector<std::pair<std::string, std::string>> bulletedPictures;
    std::vector<std::array<std::string, 3>> bulletedTags;
    // Also the selection for the way back, from its first entry to its last.
    Ranges bulletRanges;
};

const KeptCase keptCases[] = {
    {"a picture mid-line and a bold word",
     "ab cd\nbold word", {{"pictureA", "1.2"}}, {{"bold", "2.0", "2.4"}}, "1.0", "2.9",
     prefix + "ab cd\n" + prefix + "bold word", {{"pictureA", "1.6"}}, {{"bold", "2.4", "2.8"}},
     {"1.0", "2.13"}},
    {"a picture alone on a line and a link and a code run",
     "see x\n\ny = 1", {{"pictureA", "2.0"}}, {{"link", "1.4", "1.5"}, {"code", "3.0", "3.5"}}, "1.0", "3.5",
     prefix + "see x\n" + prefix + "\n" + prefix + "y = 1", {{"pictureA", "2.4"}},
     {{"link", "1.8", "1.9"}, {"code", "3.4", "3.9"}}, {"1.0", "3.9"}},
    {"pictures at both ends of the selection",
     "ab\ncd", {{"pictureA", "1.0"}, {"pictureB", "2.2"}}, {{"italic", "1.1", "1.3"}}, "1.0", "2.3",
     prefix + "ab\n" + prefix + "cd", {{"pictureA", "1.4"}, {"pictureB", "2.6"}}, {{"italic", "1.5", "1.7"}},
     {"1.0", "2.7"}},
};

TEST_F(BulletListTest, PicturesAndFormattingStayThroughBulletingAndBack)
{
    tk::call({"image", "create", "photo", "dot", "-width", 4, "-height", 4});
    // In Tk a picture's name serves as an index as long as it is in the text, so asking for it
    // finds a lost picture as well as a moved one.
    const auto picturesAt = [](const std::vector<std::pair<std::string, std::string>> &pictures) {
        std::vector<std::pair<std::string, std::string>> where;
        for (const auto &[name, index] : pictures)
            where.emplace_back(name, tk::call({widgets::notes, "index", name}).str());
        return where;
    };
    const auto checkTags = [&](const std::vector<std::array<std::string, 3>> &tags) {
        for (const auto &[tag, first, last] : tags) EXPECT_EQ(tagRanges(tag), (Ranges{first, last})) << tag;
    };
    for (const KeptCase &c : keptCases) {
        SCOPED_TRACE(c.description);
        setText(c.text);
        for (const char *tag : {"bullet", "bold", "italic", "link", "code"})
            tk::call({widgets::notes, "tag", "remove", tag, "1.0", "end"});
        for (const auto &[name, index] : c.pictures)
            tk::call({widgets::notes, "image", "create", index, "-image", "dot", "-name", name});
        // Only after the pictures, since the tag indices count them: in the last case, italic 1.1
        // to 1.3 means "ab" behind pictureA.
        for (const auto &[tag, first, last] : c.tags) addTag(tag, first, last);
        // Checks the setup before the toggle runs. Tk changes a picture's name when it is already
        // in use, and the checks below would then follow the wrong picture.
        ASSERT_EQ(picturesAt(c.pictures), c.pictures);

        select(c.first, c.last);
        tk::call({"bulletList"});
        EXPECT_EQ(text(), c.bulleted);
        EXPECT_EQ(picturesAt(c.pictures), c.bulletedPictures);
        checkTags(c.bulletedTags);
        EXPECT_EQ(tagRanges("bullet"), c.bulletRanges);

        select(c.bulletRanges.front(), c.bulletRanges.back());
        tk::call({"bulletList"});
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(picturesAt(c.pictures), c.pictures);
        checkTags(c.tags);
        EXPECT_TRUE(tagRanges("bullet").empty());
    }
}

TEST_F(BulletListTest, APictureInsideAPrefixStaysWhenThePrefixGoes)
{
    tk::call({"image", "create", "photo", "dot", "-width", 4, "-height", 4});
    setText(prefix + "abcd");
    // Splits the prefix: tab, bullet, picture, two spaces. The plain text still shows an unbroken
    // prefix, but it now covers five positions, so the line ends at 1.9. Deleting one stretch of
    // that length would take the picture along; only the four characters around it may go.
    tk::call({widgets::notes, "image", "create", "1.2", "-image", "dot", "-name", "picture"});
    addTag("bullet", "1.0", "1.9");
    select("1.0", "1.9");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(tk::call({widgets::notes, "index", "picture"}).str(), "1.0");
}

TEST_F(BulletListTest, UndoTakesOneBulletingBackInOneStep)
{
    // Typing, then bulleting and un-bulleting: each undo takes back one of them.
    setText("");
    // Empties the undo stack, so that the oldest step is the insertion below and the last undo
    // ends at the empty text.
    tk::call({widgets::notes, "edit", "reset"});
    tk::call({widgets::notes, "insert", "1.0", "abcd\nefgh\nijkl"});
    select("1.0", "3.4");
    tk::call({"bulletList"});
    const std::string bulleted = text();
    EXPECT_EQ(bulleted, prefix + "abcd\n" + prefix + "efgh\n" + prefix + "ijkl");
    // Un-bullets only the second and third items, so this step differs from the first bulleting
    // and the undos can be told apart.
    select("2.0", "3.8");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), prefix + "abcd\nefgh\nijkl");

    tk::call({widgets::notes, "edit", "undo"});
    EXPECT_EQ(text(), bulleted);
    tk::call({widgets::notes, "edit", "undo"});
    EXPECT_EQ(text(), "abcd\nefgh\nijkl");
    tk::call({widgets::notes, "edit", "undo"});
    EXPECT_EQ(text(), "");
    // The first redo brings back the typed text, the second the bulleting; the un-bulleting stays
    // undone.
    tk::call({widgets::notes, "edit", "redo"});
    tk::call({widgets::notes, "edit", "redo"});
    EXPECT_EQ(text(), bulleted);
}

TEST_F(BulletListTest, TheBulletButtonKeepsAPictureAndABoldWord)
{
    // A real press on the button, on the shown window.
    tk::call({"image", "create", "photo", "dot", "-width", 4, "-height", 4});
    setText("milk\nbold bread");
    tk::call({widgets::notes, "image", "create", "1.2", "-image", "dot", "-name", "picture"});
    addTag("bold", "2.0", "2.4");
    select("1.0", "2.10");
    // Lets Tk finish laying out and drawing, so that the button's place read below is the one on
    // the screen.
    update();
    // The button's centre in screen coordinates, which is what xdotool moves the pointer to.
    const std::string x = std::to_string(tk::call({"winfo", "rootx", widgets::bullet}).toInt() +
                                         tk::call({"winfo", "width", widgets::bullet}).toInt() / 2);
    const std::string y = std::to_string(tk::call({"winfo", "rooty", widgets::bullet}).toInt() +
                                         tk::call({"winfo", "height", widgets::bullet}).toInt() / 2);
    shell("xdotool mousemove --sync " + x + " " + y + " click 1");
    // The press arrives as an X event for this same process, so the wait has to run the event loop
    // itself; without update() the button would not react.
    ASSERT_TRUE(waitUntil([&] {
        update();
        return !tagRanges("bullet").empty();
    }));
    EXPECT_EQ(text(), prefix + "milk\n" + prefix + "bold bread");
    EXPECT_EQ(tk::call({widgets::notes, "index", "picture"}).str(), "1.6");
    EXPECT_EQ(tagRanges("bold"), (Ranges{"2.4", "2.8"}));
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.0", "2.14"}));
}

// ---- Return and Backspace in a list ---------------------------------------

std::string cursor() { return tk::call({widgets::notes, "index", "insert"}).str(); }

// A bulleted line as the toggle makes it, the cursor at `at`; then `key`'s
// command. What it returned.
std::string pressIn(const char *command, const std::string &at)
{
    // Calls the command directly, without a key event. "break" means it has dealt with the key; an
    // empty result leaves the key to the text area.
    tk::call({widgets::notes, "mark", "set", "insert", at});
    return tk::call({command}).str();
}

TEST_F(BulletListTest, ReturnInAnItemStartsTheNextItemWithTheRestOfTheLine)
{
    setText("milkbread");
    select("1.0", "1.end");
    tk::call({"bulletList"});
    ASSERT_EQ(text(), prefix + "milkbread");
    // At the line's end: a new, empty item.
    EXPECT_EQ(pressIn("listReturn", "1.end"), "break");
    EXPECT_EQ(text(), prefix + "milkbread\n" + prefix);
    EXPECT_EQ(cursor(), "2.4");
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.0", "2.4"}));
    // In the middle of the text: the rest goes to the new item.
    EXPECT_EQ(pressIn("listReturn", "1.8"), "break");
    EXPECT_EQ(text(), prefix + "milk\n" + prefix + "bread\n" + prefix);
    EXPECT_EQ(cursor(), "2.4");
    EXPECT_EQ(tagNamesAt("2.0"), std::vector<std::string>{"bullet"});
}

TEST_F(BulletListTest, ReturnOnAnEmptyItemEndsTheList)
{
    setText("milk\n");
    select("1.0", "2.0");
    tk::call({"bulletList"});
    ASSERT_EQ(text(), prefix + "milk\n" + prefix);
    EXPECT_EQ(pressIn("listReturn", "2.4"), "break");
    EXPECT_EQ(text(), prefix + "milk\n");
    EXPECT_EQ(cursor(), "2.0");
    // What is typed there next is no item.
    tk::call({widgets::notes, "insert", "insert", "done"});
    // Tk gives inserted text only the tags found on both sides of it, so this also shows that no
    // "bullet" was left around the cursor.
    EXPECT_EQ(tagNamesAt("2.0"), std::vector<std::string>{});
    EXPECT_EQ(tagNamesAt("1.0"), std::vector<std::string>{"bullet"});
}

TEST_F(BulletListTest, BackspaceJustAfterTheBulletTakesItOff)
{
    setText("milk\neggs");
    select("1.0", "2.4");
    tk::call({"bulletList"});
    // One position further right, Backspace only deletes a letter, so the command must keep out of
    // it.
    EXPECT_EQ(pressIn("listBackspace", "2.5"), "");  // inside the item's text: the text area's own
    EXPECT_EQ(pressIn("listBackspace", "2.4"), "break");
    EXPECT_EQ(text(), prefix + "milk\neggs");
    EXPECT_EQ(cursor(), "2.0");
    EXPECT_TRUE(tagNamesAt("2.0").empty());
    EXPECT_EQ(tagNamesAt("1.0"), std::vector<std::string>{"bullet"});
}

TEST_F(BulletListTest, ReturnAndBackspaceLeaveOtherLinesToTheTextArea)
{
    // One line for each reason to do nothing: a prefix that lacks the tag, no prefix at all, and a
    // real item, where the cursor's place or a selection decides.
    setText(prefix + "typed by hand\nplain\n" + prefix + "item");
    addTag("bullet", "3.0", "3.8");
    for (const char *command : {"listReturn", "listBackspace"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(pressIn(command, "1.4"), "");  // a prefix without "bullet"
        EXPECT_EQ(pressIn(command, "2.5"), "");  // an ordinary line
        EXPECT_EQ(pressIn(command, "3.2"), "");  // inside the bullet itself
        // Column 4 is where both commands would act without a selection, so it is the selection
        // alone that makes them hold back here.
        select("3.0", "3.6");                   // a selection that holds the cursor
        EXPECT_EQ(pressIn(command, "3.4"), "");
        // Removed again, because the next command must meet its first three places with nothing
        // selected.
        tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
    }
    EXPECT_EQ(text(), prefix + "typed by hand\nplain\n" + prefix + "item");
}

// Each change is one undo step of its own, and it sets the text area's
// modified flag, which the autosave reads, as typing does.
TEST_F(BulletListTest, ReturnAndBackspaceAreOneUndoStepEachAndChangeTheNote)
{
    setText("milk");
    select("1.0", "1.end");
    tk::call({"bulletList"});
    tk::call({widgets::notes, "edit", "reset"});
    // Cleared after the setup, so that the flag can only come from the Return that follows.
    tk::call({widgets::notes, "edit", "modified", 0});
    pressIn("listReturn", "1.end");
    EXPECT_TRUE(tk::call({widgets::notes, "edit", "modified"}).toBool());
    tk::call({widgets::notes, "insert", "insert", "eggs"});
    // Closes the step with the typed "eggs", so that the first undo gives back the bullet alone
    // and the second takes out the word alone.
    tk::call({widgets::notes, "edit", "separator"});
    pressIn("listBackspace", "2.4");
    EXPECT_EQ(text(), prefix + "milk\neggs");
    tk::call({widgets::notes, "edit", "undo"});
    EXPECT_EQ(text(), prefix + "milk\n" + prefix + "eggs");
    tk::call({widgets::notes, "edit", "undo"});
    EXPECT_EQ(text(), prefix + "milk\n" + prefix);
    tk::call({widgets::notes, "edit", "undo"});
    EXPECT_EQ(text(), prefix + "milk");
}

// The content section of a saved note.
std::string savedContent(const std::filesystem::path &note)
{
    const std::string saved = readBytes(note);
    const size_t start = saved.find("<content>\n"), end = saved.find("\n\n</content>");
    // A file that is unreadable or lacks a marker gives an empty text, so a caller that polls
    // simply tries again.
    if (start == std::string::npos || end == std::string::npos) return {};
    // 10 is the length of "<content>\n". With "<content>\nmilk\n\n</content>" at the start of the
    // file, `start` is 0 and `end` 14, which gives the four characters "milk".
    return saved.substr(start + 10, end - start - 10);
}

// Real keys on the real program: a list made with the button goes on with
// Return, ends with Return on an empty item, and Backspace after a bullet
// takes it off; the autosave writes each change.
TEST(ListKeys, ReturnAndBackspaceOnTheRealProgram)
{
    const std::filesystem::path dir = copyProgramDirectory();
    const std::filesystem::path note = dir / "notes" / "list.scrvlt";
    // Written before the program starts, which is given this note as its argument.
    writeBytes(note, "<content>\nmilk\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[]\n"
                     "</images>\n\n<colortheme>\naccentyellow()\n</colortheme>");
    {
        // The directory belongs to the test, so the test removes it, and the inner scope makes
        // sure the Program object is gone by then.
        Program program({note.string()}, {}, dir);
        const std::string window = openForTyping(program);
        ASSERT_FALSE(window.empty()) << program.errors();
        // The cursor stands at the end of the text after opening, so this selects "milk" for the
        // button.
        shell("xdotool key shift+Home");
        clickIn(window, widgets::bullet);
        shell("xdotool key End Return");
        shell("xdotool type --delay 20 eggs");
        // The first Return opens an empty third item and the second ends the list there, so "done"
        // becomes an ordinary line.
        shell("xdotool key Return Return");
        shell("xdotool type --delay 20 done");
        const std::string typed = prefix + "milk\n" + prefix + "eggs\ndone";
        EXPECT_TRUE(waitUntil([&] { return savedContent(note) == typed; })) << savedContent(note);
        // The content holds only the bullet character, so the word itself must come from the saved
        // style runs.
        EXPECT_NE(readBytes(note).find("bullet"), std::string::npos) << readBytes(note);
        // Nothing typed but the Backspace: the autosave sees it all the same.
        shell("xdotool key ctrl+Home Right Right Right Right BackSpace");
        const std::string unbulleted = "milk\n" + prefix + "eggs\ndone";
        EXPECT_TRUE(waitUntil([&] { return savedContent(note) == unbulleted; })) << savedContent(note);
        shell("xdotool key ctrl+q");
        // A timeout gives nullopt, which is not equal to 0, so a program that hangs fails here
        // like one that ends with an error.
        EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0) << program.errors();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST_F(BulletListTest, WithNothingSelectedNothingChanges)
{
    setText(prefix + "abcd");
    addTag("bullet", "1.0", "1.8");
    tk::call({widgets::notes, "mark", "set", "insert", "1.2"});
    // Has to start before the call and be read right after it, since only what is written in
    // between is caught.
    testing::internal::CaptureStderr();
    EXPECT_EQ(tk::call({"bulletList"}).str(), "break");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text(), prefix + "abcd");
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.0", "1.8"}));
    // The refusal is reported on stderr, while text, tags and return value look just as if nothing
    // had gone wrong.
    EXPECT_NE(errors.find("bulletList: nothing is selected"), std::string::npos) << errors;
}

}  // namespace
