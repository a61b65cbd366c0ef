// Folders watched for files that appear, change or go, told from the event
// loop. The system tells of each change as it happens (inotify on Linux):
// nothing is polled, and a folder where nothing changes costs nothing. A
// folder is watched rather than a file, so that a file replaced by a rename
// (as sync tools and our own saves replace files) is seen under its name.
#pragma once

#include <filesystem>
#include <vector>

namespace platform {

// From now on watches exactly `folders` (each one an absolute path; the
// ones watched before and not named go). For every change the system tells
// of, the Tcl command `command` (a name in our own source) runs from the
// event loop with two words: the folder and the name of the file that
// changed in it. The name is empty when the folder itself went or was moved
// away, or when the system lost track of changes (anything in the folder
// may have changed then). A folder that cannot be watched (missing, or out
// of the system's watches) is left out, said in one line on stderr; it is
// tried again by the next call.
void watchFolders(const std::vector<std::filesystem::path> &folders, const char *command);

}  // namespace platform
