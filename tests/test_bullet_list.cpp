// The list toggle: the bullet prefix, the text it rewrites and exactly
// which characters carry "bullet" afterwards.
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"

namespace {

using BulletListTest = NoteWindowTest;
using Ranges = std::vector<std::string>;

const std::string prefix = "\t\u2022  ";

void addTag(const std::string &tag, const std::string &first, const std::string &last)
{
    tk::call({widgets::notes, "tag", "add", tag, first, last});
}

struct Case {
    const char *description;
    std::string before;
    Ranges bulletBefore;
    std::string first, last;  // the selection
    std::string after;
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
    {"text with Tcl syntax in it",
     "[exec touch pwned] $env(HOME) {a} \\n", {}, "1.0", "1.end",
     prefix + "[exec touch pwned] $env(HOME) {a} \\n", {"1.0", "1.40"}},
};

TEST_F(BulletListTest, RewritesTheSelectionAndTagsExactlyTheNewText)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        setText(c.before);
        tk::call({widgets::notes, "tag", "remove", "bullet", "1.0", "end"});
        if (!c.bulletBefore.empty()) addTag("bullet", c.bulletBefore[0], c.bulletBefore[1]);
        select(c.first, c.last);
        EXPECT_EQ(tk::call({"bulletList"}).str(), "break");
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(tagRanges("bullet"), c.bulletAfter);
        EXPECT_TRUE(tagRanges("sel").empty());
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(BulletListTest, LengthsComeFromTheTextAreaNotFromBytes)
{
    // Characters outside the Basic Multilingual Plane take two positions.
    setText("a\U0001F600b\nnext");
    select("1.0", "1.end");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), prefix + "a\U0001F600b\nnext");
    const std::string lineEnd = tk::call({widgets::notes, "index", "1.end"}).str();
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.0", lineEnd}));
    select("1.0", "1.end");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), "a\U0001F600b\nnext");
    EXPECT_TRUE(tagRanges("bullet").empty());
}

TEST_F(BulletListTest, TheCursorEndsJustAfterTheNewText)
{
    setText("abcd efgh");
    tk::call({widgets::notes, "mark", "set", "insert", "1.7"});
    select("1.5", "1.9");
    tk::call({"bulletList"});
    EXPECT_EQ(tk::call({widgets::notes, "index", "insert"}).str(), "1.13");
}

TEST_F(BulletListTest, NewTextLosesItsFormattingButTakesWhatSurroundsIt)
{
    setText("xx abcd yy");
    addTag("italic", "1.3", "1.7");
    select("1.3", "1.7");
    tk::call({"bulletList"});
    EXPECT_TRUE(tagRanges("italic").empty());

    setText("xx abcd yy");
    addTag("bold", "1.0", "1.10");
    select("1.3", "1.7");
    tk::call({"bulletList"});
    EXPECT_EQ(tagRanges("bold"), (Ranges{"1.0", "1.14"}));
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.3", "1.11"}));
}

TEST_F(BulletListTest, PicturesInTheSelectionAreDropped)
{
    tk::call({"image", "create", "photo", "dot", "-width", 4, "-height", 4});
    setText("abcd");
    tk::call({widgets::notes, "image", "create", "1.2", "-image", "dot", "-name", "picture"});
    select("1.0", "1.5");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), prefix + "abcd");
    EXPECT_TRUE(strings(tk::call({widgets::notes, "image", "names"})).empty());
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.0", "1.8"}));
}

TEST_F(BulletListTest, WithNothingSelectedNothingChanges)
{
    setText(prefix + "abcd");
    addTag("bullet", "1.0", "1.8");
    tk::call({widgets::notes, "mark", "set", "insert", "1.2"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(tk::call({"bulletList"}).str(), "break");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text(), prefix + "abcd");
    EXPECT_EQ(tagRanges("bullet"), (Ranges{"1.0", "1.8"}));
    EXPECT_NE(errors.find("bulletList: nothing is selected"), std::string::npos) << errors;
}

}  // namespace
