// The text encoding of note files on this platform.
#pragma once

#include <string>

// Bytes of a note file <-> UTF-8 text. On Linux files are UTF-8; a file
// that is not valid UTF-8 is read as Windows-1252. On Windows the ANSI code
// page is used, and encoding throws when a character cannot be represented.
// Encoding also turns LF into the platform's line end.
std::string decodeNoteBytes(const std::string &bytes);
std::string encodeNoteText(const std::string &text);
