// Comparing file names the way the platform's file system does.
#pragma once

#include <string_view>

namespace platform {

// Whether two file names or paths (UTF-8) name the same file by their
// spelling: letter case counts on Linux, not on Windows. No file is looked
// at, so "a/../b" and "b" differ.
bool sameFileName(std::string_view a, std::string_view b);

}  // namespace platform
