// The file in the autostart folder (program_directory.hpp) that starts the
// program at login: an XDG desktop entry on Linux, a shell link (.lnk) in
// the Startup folder on Windows. Which entries exist, and when, is the
// application's business (app/autostart.hpp); only the writing differs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct AutostartEntry {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // UTF-8, each one word
    std::string description;             // UTF-8
    // The whole desktop entry, which is what Linux writes; Windows makes its
    // shell link from the fields above.
    std::string desktopEntryText;
};

// How the file name of an entry ends: ".desktop", ".lnk".
std::string autostartEntrySuffix();

// Writes `file` (a temporary file beside it first, then renamed over it).
// Throws std::runtime_error naming what failed.
void writeAutostartEntry(const std::filesystem::path &file, const AutostartEntry &entry);

}  // namespace platform
