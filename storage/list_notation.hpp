// The list notation of a note file's style and images sections: lists in
// square brackets, groups in parentheses, texts in quotation marks.
//
// The writer's side (quoteText, formatStyleRuns, formatPictureList) is
// declared in storage/note_format.hpp.
#pragma once

#include "platform/unicode_category.hpp"
#include "storage/note_format.hpp"

#include <string_view>
#include <vector>

// Whether a code point stands as itself inside a quoted text. Not printable
// are the categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs other than the space.
bool isPrintableCodePoint(char32_t code);

// Parse a style or images body. Throw NoteFormatError naming the section
// ("style" or "images") and the offset in the body. Spacing between the
// parts is free; nothing is evaluated.
std::vector<StyleRun> parseStyleRuns(std::string_view body);
std::vector<PictureEntry> parsePictureList(std::string_view body);
