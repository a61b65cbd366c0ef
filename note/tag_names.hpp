// The names of the text area's tags that more than one part of the program
// relies on: the formatting commands set them, the themes colour them, the
// link click and the list toggle read them.
#pragma once

inline constexpr const char *emphasisTag = "emphColor";
inline constexpr const char *linkTag = "link";
inline constexpr const char *bulletTag = "bullet";
// The text area's own selection tag.
inline constexpr const char *selectionTag = "sel";
