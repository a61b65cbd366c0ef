// Folders watched for files that appear, change or go, told from the event
// loop. The system tells of each change as it happens (inotify on Linux,
// ReadDirectoryChangesW on Windows): nothing is polled, and a folder where
// nothing changes costs nothing. A folder is watched rather than a file, so
// that a file replaced by a rename (as sync tools and our own saves replace
// files) is seen under its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The folders one note window watches. Each change the system tells of
// runs, from the event loop, the Tcl command last given to watch() with two
// words: the folder and the name of the file that changed in it. The name
// is empty when the folder itself went or was moved away, or when the
// system lost track of changes (anything in the folder may have changed
// then). Nothing is watched once this goes.
class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // From now on watches exactly `folders` (each one an absolute path; the
    // ones watched before and not named go), telling `command` (a name in
    // our own source). A folder that cannot be watched (missing, or out of
    // the system's watches) is left out, said in one line on stderr; it is
    // tried again by the next call.
    void watch(const std::vector<std::filesystem::path> &folders, const char *command);

private:
    struct Watches;
    std::unique_ptr<Watches> watches_;
};

// For the systems' watchers: runs `command` (see FolderWatch) once for each
// change, from the event loop; a command that fails is told on stderr and
// the others still run. A command may end the watch that tells it:
// `command` and `changes` are the caller's copies.
void tellFolderChanges(const std::string &command,
                       const std::vector<std::pair<std::filesystem::path, std::string>> &changes);

// A folder held open, to tell later whether the folder under its path is
// still that one: a file deleted from it is gone, while a folder that went
// as a whole (a drive or a share not mounted now, a folder made anew) may
// bring it back. Holds nothing where the folder cannot be opened: it is
// then never still there.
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
    std::intptr_t descriptor_ = -1;  // a file descriptor; on Windows a HANDLE
};

}  // namespace platform
