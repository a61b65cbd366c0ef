// The list notation of a note file's style and images sections: lists in
// square brackets, groups in parentheses, texts in quotation marks.
//
// The writer's side (quoteText, formatStyleRuns, formatPictureList) is
// declared in storage/note_format.hpp.
#pragma once

#include "storage/note_format.hpp"

#include <string_view>
#include <vector>

// Unicode general categories, numbered as ICU numbers them (UCharCategory).
namespace category {
inline constexpr int unknown = -1;  // the system has no table
inline constexpr int unassigned = 0;           // Cn
inline constexpr int spaceSeparator = 12;      // Zs
inline constexpr int lineSeparator = 13;       // Zl
inline constexpr int paragraphSeparator = 14;  // Zp
inline constexpr int control = 15;             // Cc
inline constexpr int format = 16;              // Cf
inline constexpr int privateUse = 17;          // Co
inline constexpr int surrogate = 18;           // Cs
}  // namespace category

// The general category of a code point from the system's Unicode tables
// (one implementation per platform).
int unicodeCategory(char32_t code);

// Whether a code point stands as itself inside a quoted text. Not printable
// are the categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs other than the space.
bool isPrintableCodePoint(char32_t code);

// Parse a style or images body. Throw NoteFormatError naming the section
// ("style" or "images") and the offset in the body. Spacing between the
// parts is free; nothing is evaluated.
std::vector<StyleRun> parseStyleRuns(std::string_view body);
std::vector<PictureEntry> parsePictureList(std::string_view body);
