// The desktop's trash: the FreeDesktop trash through GLib on Linux, the
// Recycle Bin on Windows. What goes there can be taken back by the user.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// How messages name the trash: "the trash", "the Recycle Bin".
std::string trashName();

// Moves `file` into the trash. False when no trash can take it (none on
// its file system, or the trash cannot be used); `why` then says why, and
// the file is where it was.
bool moveToTrash(const std::filesystem::path &file, std::string &why);

}  // namespace platform
