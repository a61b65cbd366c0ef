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

// Whether a file that no trash takes is deleted instead. On Linux it is
// (a file system without a trash, such as a removable drive, has no other
// way out); on Windows it stays where it is, as the shell would ask before
// deleting for good, and the program asks nothing.
bool deletesWhatTrashRefuses();

}  // namespace platform
