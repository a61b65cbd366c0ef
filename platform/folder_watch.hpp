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

// A folder held open, to tell later whether the folder under its path is
// still that one: a file deleted from it is gone, while a folder that went
// as a whole (a drive or a share not mounted now, a folder made anew) may
// bring it back. Holds nothing where the folder cannot be opened (and on
// Windows): it is then never still there.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(const std::filesystem::path &folder);
    ~HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // True while the held folder is there under its path: neither removed
    // nor replaced by another.
    bool stillThere() const;

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

}  // namespace platform
