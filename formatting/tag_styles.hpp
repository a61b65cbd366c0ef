// The formatting tags of the text area and how each one looks. A character
// is bold, in the code font, a link... because it carries a tag of that
// name; this table is the one list of those names and their looks.
#pragma once

#include "note/themes.hpp"

#include <array>
#include <string>
#include <string_view>

enum class TagLook {
    derivedFont,       // the text area's actual font with some attributes set
    codeFont,          // the code font family, size 11
    accentForeground,  // foreground in the active accent colour, no font
    none,              // a marker without a look of its own
    selection,         // Tk's selection tag, styled by the text area itself
};

struct TagStyle {
    const char *tag;
    TagLook look;
    // Attributes set on a derived font; the others keep the text area's.
    bool bold;
    bool italic;
    bool underline;
    bool overstrike;
    const char *foreground;  // a fixed foreground, or nullptr
};

extern const std::array<TagStyle, 21> tagStyles;

// The row of `tag`, or nullptr when it is no formatting tag.
const TagStyle *findTagStyle(std::string_view tag);

// Gives `tag` the look of its row, derived from the text area's font as it
// is now; the emphasis tag takes the colour of `theme`. Creates the tag if it does not exist yet (which fixes its rank
// among tags). Tags without a look are left alone. Throws
// std::invalid_argument for a name that is not in the table.
void configureFormattingTag(const std::string &tag, const AccentTheme &theme);

// The order in which opening a note configures the tags; it decides the
// rank of tags that no command has created yet in this process.
extern const std::array<const char *, 18> openedNoteTagOrder;

// Configures every tag of openedNoteTagOrder, in that order. The emphasis
// tag is not among them: configureFormattingTag("emphColor") gives it the
// colour of `theme`, the window's own.
void configureTagsForOpenedNote(const AccentTheme &theme);
