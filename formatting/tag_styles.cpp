/*
 * Turns the rows of tagStyles into Tk tag settings on the text area. configureFormattingTag()
 * looks up the row and, by its look, either defines a named font and points the tag at it, sets
 * the theme's colour, or leaves the tag alone. Derived fonts start from the text area's current
 * font, so a tag has to be configured again to follow a change of that font.
 * configureTagsForOpenedNote() does the same for a fixed list of tags.
 */
#include "formatting/tag_styles.hpp"

#include "note/font_families.hpp"
#include "note/tag_names.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"

#include <stdexcept>
#include <vector>

namespace {

constexpr bool set = true;    // attribute set on the derived font
constexpr bool keep = false;  // attribute kept from the text area's font

}  // namespace

// clang-format off
const std::array<TagStyle, 21> tagStyles{{
    // tag              look                       bold  italic under strike foreground
    {"bold",            TagLook::derivedFont,      set,  keep, keep, keep, nullptr},
    {"italic",          TagLook::derivedFont,      keep, set,  keep, keep, nullptr},
    {"underline",       TagLook::derivedFont,      keep, keep, set,  keep, nullptr},
    {"strikethrough",   TagLook::derivedFont,      keep, keep, keep, set,  nullptr},
    {"italicBold",      TagLook::derivedFont,      set,  set,  keep, keep, nullptr},
    {"underBold",       TagLook::derivedFont,      set,  keep, set,  keep, nullptr},
    {"strikeBold",      TagLook::derivedFont,      set,  keep, keep, set,  nullptr},
    {"boldItalic",      TagLook::derivedFont,      set,  set,  keep, keep, nullptr},
    {"underItalic",     TagLook::derivedFont,      keep, set,  set,  keep, nullptr},
    {"strikeItalic",    TagLook::derivedFont,      keep, set,  keep, set,  nullptr},
    {"boldUnder",       TagLook::derivedFont,      set,  keep, set,  keep, nullptr},
    {"italicUnder",     TagLook::derivedFont,      keep, set,  set,  keep, nullptr},
    {"strikeUnder",     TagLook::derivedFont,      keep, keep, set,  set,  nullptr},
    {"boldStrike",      TagLook::derivedFont,      set,  keep, keep, set,  nullptr},
    {"italicStrike",    TagLook::derivedFont,      keep, set,  keep, set,  nullptr},
    {"underStrike",     TagLook::derivedFont,      keep, keep, set,  set,  nullptr},
    {"code",            TagLook::codeFont,         keep, keep, keep, keep, nullptr},
    {linkTag,           TagLook::derivedFont,      keep, keep, set,  keep, "#00AFEC"},
    {emphasisTag,       TagLook::accentForeground, keep, keep, keep, keep, nullptr},
    {bulletTag,         TagLook::none,             keep, keep, keep, keep, nullptr},
    {"sel",             TagLook::selection,        keep, keep, keep, keep, nullptr},
}};
// clang-format on

const std::array<const char *, 18> openedNoteTagOrder{
    "bold",       "italicBold",   "underBold",    "strikeBold",  "italic",    "boldItalic",
    "underItalic", "strikeItalic", "code",        "underline",   "boldUnder", "italicUnder",
    "strikeUnder", "strikethrough", "boldStrike", "italicStrike", "underStrike", "link",
};

// Searches the table from the top and returns a pointer into it, valid for the whole run, or
// nullptr for a name that has no row.
const TagStyle *findTagStyle(std::string_view tag)
{
    for (const TagStyle &style : tagStyles)
        if (tag == style.tag) return &style;
    return nullptr;
}

namespace {

// Each tag that sets a font has a named font of its own, created the first
// time and reconfigured on every later run, so that repeated toggling does
// not pile up fonts.
std::string fontNameOf(const TagStyle &style)
{
    // The bold tag, for instance, gets the font scrivletTagFont_bold.
    return std::string("scrivletTagFont_") + style.tag;
}

bool fontExists(const std::string &name)
{
    for (const tk::Obj &existing : tk::call({"font", "names"}).elements())
        if (existing.str() == name) return true;
    return false;
}

void defineFont(const std::string &name, const std::vector<tk::Obj> &attributes)
{
    // Tk refuses to create a named font that exists and to configure one that does not, so the
    // verb depends on the check. Reconfiguring also redraws text already shown in that font.
    std::vector<tk::Obj> words{"font", fontExists(name) ? "configure" : "create", name};
    words.insert(words.end(), attributes.begin(), attributes.end());
    tk::call(words);
}

// The attributes Tk actually uses for the text area's font, with the
// style's own attributes set over them.
std::vector<tk::Obj> derivedAttributes(const TagStyle &style)
{
    tk::Obj font = tk::call({widgets::notes, "cget", "-font"});
    // The -font option may hold a font's name or a short description; "font actual" resolves it to
    // a flat list of options and values that can be edited one by one.
    std::vector<tk::Obj> attributes = tk::call({"font", "actual", font}).elements();
    // Options sit at even places with their values right after, hence the step of two. In a list
    // starting -family, F, -size, 12, -weight, normal, setting -weight matches at 4 and overwrites
    // place 5. An option not found is appended with its value.
    auto setAttribute = [&attributes](const char *option, const tk::Obj &value) {
        for (size_t i = 0; i + 1 < attributes.size(); i += 2)
            if (attributes[i].str() == option) {
                attributes[i + 1] = value;
                return;
            }
        attributes.emplace_back(option);
        attributes.push_back(value);
    };
    // A false flag leaves the attribute as the text area has it, so the italic tag over a bold
    // text font comes out bold italic.
    if (style.bold) setAttribute("-weight", "bold");
    if (style.italic) setAttribute("-slant", "italic");
    if (style.underline) setAttribute("-underline", 1);
    if (style.overstrike) setAttribute("-overstrike", 1);
    return attributes;
}

std::vector<tk::Obj> codeAttributes()
{
    // Nothing is taken from the text area's font here: family, size and all four style attributes
    // are given outright, so code text looks the same whatever font the note uses.
    return {"-family", codeFontFamily, "-size", 11, "-weight", "normal", "-slant", "roman",
            "-underline", 0, "-overstrike", 0};
}

void configureTag(const TagStyle &style, std::vector<tk::Obj> options)
{
    std::vector<tk::Obj> words{widgets::notes, "tag", "configure", style.tag};
    words.insert(words.end(), options.begin(), options.end());
    // The row's fixed colour goes last because Tk lets a later option override an earlier one. The
    // link row uses this to get its colour in the same call as its font.
    if (style.foreground) words.insert(words.end(), {"-foreground", style.foreground});
    tk::call(words);
}

}  // namespace

// Safe to repeat, since an existing font and tag are updated in place. An unknown tag name throws
// std::invalid_argument before anything in Tk is touched.
void configureFormattingTag(const std::string &tag, const AccentTheme &theme)
{
    const TagStyle *style = findTagStyle(tag);
    if (!style) throw std::invalid_argument("no formatting tag is named " + tag);
    switch (style->look) {
    case TagLook::derivedFont:
    case TagLook::codeFont: {
        const std::string font = fontNameOf(*style);
        // The font is defined before the tag refers to it by name.
        defineFont(font, style->look == TagLook::codeFont ? codeAttributes() : derivedAttributes(*style));
        configureTag(*style, {"-font", font});
        break;
    }
    case TagLook::accentForeground:
        configureTag(*style, {"-foreground", theme.colour});
        break;
    // These looks get no settings here, so the call returns without touching the tag.
    case TagLook::none:
    case TagLook::selection:
        break;
    }
}

void configureTagsForOpenedNote(const AccentTheme &theme)
{
    // Tk creates a tag when it is first configured and ranks newer tags above older ones, so for
    // tags that do not exist yet this order decides whose font wins where they overlap. Link comes
    // last and outranks the others.
    for (const char *tag : openedNoteTagOrder) configureFormattingTag(tag, theme);
}
