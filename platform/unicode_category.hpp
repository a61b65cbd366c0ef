// The system's Unicode tables: a code point's general category.
#pragma once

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
