// File names as the platform's file system compares them and as messages
// show them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether two file names or paths (UTF-8) name the same file by their
// spelling: letter case counts on Linux, not on Windows. No file is looked
// at, so "a/../b" and "b" differ.
bool sameFileName(std::string_view a, std::string_view b);

// How messages show a note's path. On Windows a path on drive C: loses
// everything from its first "C:/" up to its last "/" (shownNameDriveC);
// elsewhere an absolute path is shown by its file name alone
// (shownNameAbsolute). Other paths are shown whole.
std::string shownName(const std::string &path);
std::string shownNameDriveC(const std::string &path);
std::string shownNameAbsolute(const std::string &path);

}  // namespace platform
