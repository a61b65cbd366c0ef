// Reading notes and cached pictures, which may be anything a user or
// another program put under their names. Only regular files are read, and
// opening one never waits: a FIFO would block the window for ever, and a
// device such as /dev/zero would never end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// The bytes of `file`, a regular file of at most `largest` bytes; a larger
// one is refused before anything is read. Throws
// std::runtime_error("cannot read FILE: why").
std::string readWholeFile(const std::filesystem::path &file, std::uintmax_t largest);

// The first `count` bytes of the regular file `file`, or all of it when it
// is shorter. The same checks and errors as readWholeFile.
std::string readFileStart(const std::filesystem::path &file, size_t count);

}  // namespace platform
