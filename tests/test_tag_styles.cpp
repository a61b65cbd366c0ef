// The formatting tags' looks: derived fonts, the code font, the link and
// emphasis colours, and the order in which opening a note creates them.
#include "note/font_families.hpp"
#include "note/note_window.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "formatting/tag_styles.hpp"
#include "tests/support/fixture.hpp"

#include <map>
#include <stdexcept>

namespace {

using TagStylesTest = NoteWindowTest;

// `font actual` of a font, as option -> value.
std::map<std::string, std::string> actualFont(const tk::Obj &font)
{
    std::map<std::string, std::string> attributes;
    std::vector<std::string> words = strings(tk::call({"font", "actual", font}));
    // `font actual` answers a flat list of option and value in turn, so the list is read two words
    // at a time: "-size" "11" becomes attributes["-size"] = "11". The bound i + 1 keeps an empty
    // or odd list from being read past its end.
    for (size_t i = 0; i + 1 < words.size(); i += 2) attributes[words[i]] = words[i + 1];
    return attributes;
}

// Resolves the tag's -font through `font actual`, so the tests compare the attributes Tk draws
// with and not the name of the font.
std::map<std::string, std::string> tagFont(const std::string &tag)
{
    return actualFont(tk::call({widgets::notes, "tag", "cget", tag, "-font"}));
}

// The option as it is configured on the tag, "" when it is not set. Tk refuses cget for a tag that
// does not exist, so the tag has to be configured first.
std::string tagOption(const std::string &tag, const char *option)
{
    return tk::call({widgets::notes, "tag", "cget", tag, option}).str();
}

// Values are spelled as `font actual` prints them, with "0" and "1" for the switches, so they
// compare without conversion.
struct DerivedLook {
    const char *tag;
    const char *weight;
    const char *slant;
    const char *underline;
    const char *overstrike;
};

// Tags that name the same pair in either order share a look: strikeUnder and underStrike both
// expect underline 1 and overstrike 1. The link differs from underline only in its colour, which
// is not part of this table.
const DerivedLook derivedLooks[] = {
    {"bold", "bold", "roman", "0", "0"},
    {"italic", "normal", "italic", "0", "0"},
    {"underline", "normal", "roman", "1", "0"},
    {"strikethrough", "normal", "roman", "0", "1"},
    {"italicBold", "bold", "italic", "0", "0"},
    {"underBold", "bold", "roman", "1", "0"},
    {"strikeBold", "bold", "roman", "0", "1"},
    {"boldItalic", "bold", "italic", "0", "0"},
    {"underItalic", "normal", "italic", "1", "0"},
    {"strikeItalic", "normal", "italic", "0", "1"},
    {"boldUnder", "bold", "roman", "1", "0"},
    {"italicUnder", "normal", "italic", "1", "0"},
    {"strikeUnder", "normal", "roman", "1", "1"},
    {"boldStrike", "bold", "roman", "0", "1"},
    {"italicStrike", "normal", "italic", "0", "1"},
    {"underStrike", "normal", "roman", "1", "1"},
    {"link", "normal", "roman", "1", "0"},
};

TEST_F(TagStylesTest, DerivedFontsSetTheirAttributesOverTheTextAreasFont)
{
    // Family and size are read from the live font and not written down, because `font actual`
    // reports what the machine really provides.
    const auto textFont = actualFont(tk::Obj("segoe_font"));
    for (const DerivedLook &look : derivedLooks) {
        configureFormattingTag(look.tag, noteWindow().theme());
        const auto font = tagFont(look.tag);
        EXPECT_EQ(font.at("-family"), textFont.at("-family")) << look.tag;
        EXPECT_EQ(font.at("-size"), textFont.at("-size")) << look.tag;
        EXPECT_EQ(font.at("-weight"), look.weight) << look.tag;
        EXPECT_EQ(font.at("-slant"), look.slant) << look.tag;
        EXPECT_EQ(font.at("-underline"), look.underline) << look.tag;
        EXPECT_EQ(font.at("-overstrike"), look.overstrike) << look.tag;
    }
}

TEST_F(TagStylesTest, DerivedFontsFollowTheTextAreasFontAsItIsNow)
{
    // This first call gives the tag a font at the old size. Without it the test could not tell a
    // font that is brought up to date from one that is simply made late.
    configureFormattingTag("bold", noteWindow().theme());
    tk::call({"font", "configure", "segoe_font", "-size", 15});
    configureFormattingTag("bold", noteWindow().theme());
    EXPECT_EQ(tagFont("bold").at("-size"), "15");
    EXPECT_EQ(tagFont("bold").at("-weight"), "bold");
}

TEST_F(TagStylesTest, ConfiguringAgainReusesTheTagsFont)
{
    // The first pass creates the fonts, so the names listed after it are the baseline for the
    // second pass.
    configureTagsForOpenedNote(noteWindow().theme());
    const auto fonts = strings(tk::call({"font", "names"}));
    const std::string boldFont = tagOption("bold", "-font");
    configureTagsForOpenedNote(noteWindow().theme());
    configureFormattingTag("bold", noteWindow().theme());
    // A font made anew on each call would raise this count, and the fonts would pile up with each
    // note opened.
    EXPECT_EQ(strings(tk::call({"font", "names"})).size(), fonts.size());
    EXPECT_EQ(tagOption("bold", "-font"), boldFont);
}

TEST_F(TagStylesTest, CodeUsesTheCodeFamilyAtElevenPoints)
{
    configureFormattingTag("code", noteWindow().theme());
    const auto font = tagFont("code");
    // The family reported is the one in use, so a substitute for a missing code font shows up
    // here. A positive size counts points, a negative one would count pixels.
    EXPECT_EQ(font.at("-family"), codeFontFamily);
    EXPECT_EQ(font.at("-size"), "11");
    EXPECT_EQ(font.at("-weight"), "normal");
    EXPECT_EQ(font.at("-slant"), "roman");
    // With no foreground of its own, code keeps the colour that the text or another tag gives it.
    EXPECT_EQ(tagOption("code", "-foreground"), "");
}

TEST_F(TagStylesTest, OnlyTheLinkHasAFixedColour)
{
    configureTagsForOpenedNote(noteWindow().theme());
    for (const char *tag : openedNoteTagOrder)
        EXPECT_EQ(tagOption(tag, "-foreground"), std::string(tag) == "link" ? "#00AFEC" : "") << tag;
}

TEST_F(TagStylesTest, EmphasisTakesTheActiveThemesColour)
{
    struct Case {
        const char *themeLine;
        const char *colour;
    };
    const Case cases[] = {
        {"accentyellow()", "#E6B905"},
        {"accentpink()", "#EB8EC6"},
        {"accentgreen()", "#65BA5A"},
        {"accentblue()", "#59C0E7"},
    };
    for (const Case &c : cases) {
        // The theme has to change first: configureFormattingTag takes its colour from the theme it
        // is handed. The line is looked up and dereferenced at once, so it must be one that the
        // table knows.
        noteWindow().setTheme(*themeOfLine(c.themeLine));
        configureFormattingTag("emphColor", noteWindow().theme());
        EXPECT_EQ(tagOption("emphColor", "-foreground"), c.colour);
        // The tag sets a colour and no font, so bold or code text under it keeps its look.
        EXPECT_EQ(tagOption("emphColor", "-font"), "");
    }
}

TEST_F(TagStylesTest, BulletAndSelectionAreLeftAlone)
{
    configureFormattingTag("bullet", noteWindow().theme());
    configureFormattingTag("sel", noteWindow().theme());
    // Tk's text widget has "sel" from the start, so a list with nothing else in it shows that the
    // call for "bullet" created no tag.
    EXPECT_EQ(strings(tk::call({widgets::notes, "tag", "names"})), std::vector<std::string>{"sel"});
    EXPECT_EQ(tagOption("sel", "-background"), "#616161");
}

TEST_F(TagStylesTest, OpeningANoteCreatesTheTagsInItsOrder)
{
    configureTagsForOpenedNote(noteWindow().theme());
    // "sel" comes first because it exists before the others are made. Where tags overlap the
    // higher rank wins, so the link, created last, keeps its colour and font over the rest.
    // emphColor and bullet are not created here.
    std::vector<std::string> expected{"sel", "bold", "italicBold", "underBold", "strikeBold",
                                      "italic", "boldItalic", "underItalic", "strikeItalic",
                                      "code", "underline", "boldUnder", "italicUnder",
                                      "strikeUnder", "strikethrough", "boldStrike",
                                      "italicStrike", "underStrike", "link"};
    // `tag names` lists tags from the lowest rank to the highest.
    EXPECT_EQ(strings(tk::call({widgets::notes, "tag", "names"})), expected);
}

TEST_F(TagStylesTest, UnknownTagIsRefused)
{
    // The name is put together from known parts but is not in the table: configuring throws, while
    // the lookup answers null.
    EXPECT_THROW(configureFormattingTag("boldBold", noteWindow().theme()), std::invalid_argument);
    EXPECT_EQ(findTagStyle("boldBold"), nullptr);
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(findTagStyle("underStrike"), nullptr);
    EXPECT_EQ(std::string(findTagStyle("underStrike")->tag), "underStrike");
}

}  // namespace
