// The user's own folder for the program's data, for an installed program
// that must not write into its installation.
#pragma once

#include <filesystem>

namespace platform {

// The user's data folder for Scrivlet: ${XDG_DATA_HOME:-~/.local/share}/scrivlet
// on Linux, %LOCALAPPDATA%\Scrivlet on Windows. Throws std::runtime_error
// when the user's home cannot be found.
std::filesystem::path userDataDirectory();

// Creates `folder` and whichever of its parents are missing, each readable
// by its owner only (mode 0700 on Linux; on Windows the folder inherits the
// user profile's access rules). Folders that exist are left as they are.
// Throws std::runtime_error naming the folder that could not be made.
void makePrivateDirectories(const std::filesystem::path &folder);

}  // namespace platform
