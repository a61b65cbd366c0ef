// The user's own folder for the program's data, for an installed program
// that must not write into its installation.
#pragma once

#include <filesystem>
#include <optional>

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

// The user's home folder: $HOME when it holds an absolute path, else the
// password database's (Linux); the user profile (Windows). Throws
// std::runtime_error when there is none.
std::filesystem::path homeDirectory();

// Makes sure the existing data folder `folder` is the user's alone: on
// Linux a folder this user owns is tightened to mode 0700, and one that
// another user owns (also when a link leads there) is refused with
// std::runtime_error naming it and its owner. Nothing on Windows, where
// the folder inherits the user profile's access rules.
void claimPrivateDirectory(const std::filesystem::path &folder);

// Where the desktop looks for programs to start at login: the XDG
// Autostart folder ${XDG_CONFIG_HOME:-~/.config}/autostart on Linux; the
// user's Startup folder on Windows (nullopt when Windows names none).
std::optional<std::filesystem::path> autostartFolder();

}  // namespace platform
