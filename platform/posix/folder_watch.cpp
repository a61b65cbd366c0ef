// Linux: one inotify descriptor for each note window's watch, watched by
// Tcl's notifier (Tcl_CreateFileHandler), with one watch per folder.
#include "platform/folder_watch.hpp"

#include "platform/tcl.hpp"
#include "platform/utf8_paths.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace platform {
namespace {

// What counts as a change: a file written and closed, renamed in or out,
// made, deleted; the folder itself deleted or moved. A file being written
// tells only once it is closed.
constexpr std::uint32_t watchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

}  // namespace

// One inotify descriptor per watch, handed to Tcl's notifier while it is open.
struct FolderWatch::Watches {
    // Stays -1 until watch() opens it, and after a failed opening, so the next watch() tries
    // again.
    int descriptor = -1;
    std::string changeCommand;
    // Keyed by the watch number, which is all an event carries to tell its folder.
    std::map<int, fs::path> folderOfWatch;

    Watches() = default;
    // A copy would close the same descriptor twice, and Tcl keeps this object's address for its
    // callback.
    Watches(const Watches &) = delete;
    Watches &operator=(const Watches &) = delete;
    ~Watches()
    {
        if (descriptor < 0) return;
        // Tcl must forget the descriptor before it is closed, or it would go on polling a dead or
        // reused number.
        Tcl_DeleteFileHandler(descriptor);
        ::close(descriptor);
    }

    // Empties the event queue and gathers each distinct pair of folder and file name once, so a
    // file that is created and then closed after writing is told as one change. An empty name
    // stands for the folder as a whole.
    void readChanges()
    {
        std::vector<std::pair<fs::path, std::string>> changes;
        auto add = [&](const fs::path &folder, std::string name) {
            const std::pair<fs::path, std::string> change{folder, std::move(name)};
            for (const auto &known : changes)
                if (known == change) return;
            changes.push_back(change);
        };
        // The events are read in place through a cast pointer, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(descriptor, buffer, sizeof buffer);
            // The descriptor does not block: once the queue is empty, read() fails and the loop
            // ends.
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // A record is the header plus `len` bytes of padded name: a 16-byte header with
                // len 16 puts the next record 32 bytes on. Stepping here keeps each `continue`
                // below from reading the same record again.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // The kernel dropped events, so any folder may have changed. This comes before the
                // lookup because an overflow event has watch number -1, which matches no folder.
                if (event->mask & IN_Q_OVERFLOW) {
                    for (const auto &[watch, folder] : folderOfWatch) add(folder, {});
                    continue;
                }
                const auto known = folderOfWatch.find(event->wd);
                // Events queued before watch() dropped a folder can still arrive afterwards.
                if (known == folderOfWatch.end()) continue;
                // Copied, because the erase below destroys the map's own path.
                const fs::path folder = known->second;
                if (event->mask & IN_IGNORED) {
                    // The folder went: its watch went with it.
                    folderOfWatch.erase(known);
                    add(folder, {});
                } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    add(folder, {});
                } else if (event->len > 0) {
                    add(folder, event->name);
                }
            }
        }
        // Told last: a command may change what is watched.
        tellFolderChanges(std::string(changeCommand), changes);
    }

    // Called from Tcl's C code, which an exception must not unwind through.
    static void onReadable(ClientData data, int)
    {
        try {
            static_cast<Watches *>(data)->readChanges();
        } catch (const std::exception &error) {
            tk::reportError(error.what());
        }
    }
};

FolderWatch::FolderWatch() : watches_(std::make_unique<Watches>()) {}
FolderWatch::~FolderWatch() = default;

// Makes the watched set match `folders`: drops watches no longer wanted, keeps those that still
// are, and adds the rest. With A and B watched, a call for B and C removes A, leaves B alone and
// adds C.
void FolderWatch::watch(const std::vector<fs::path> &folders, const char *command)
{
    Watches &w = *watches_;
    w.changeCommand = command;
    if (w.descriptor < 0) {
        w.descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (w.descriptor < 0) {
            tk::reportError(std::string("cannot watch the notes' folders for changes made elsewhere: ") +
                            std::strerror(errno));
            return;
        }
        Tcl_CreateFileHandler(w.descriptor, TCL_READABLE, Watches::onReadable, &w);
    }
    for (auto watch = w.folderOfWatch.begin(); watch != w.folderOfWatch.end();) {
        bool wanted = false;
        for (const fs::path &folder : folders) wanted = wanted || folder == watch->second;
        if (wanted) {
            ++watch;
            continue;
        }
        ::inotify_rm_watch(w.descriptor, watch->first);
        // Removing a watch queues a last IN_IGNORED for its number; with the entry gone,
        // readChanges() skips it instead of reporting a change.
        watch = w.folderOfWatch.erase(watch);
    }
    for (const fs::path &folder : folders) {
        bool watched = false;
        for (const auto &[watch, known] : w.folderOfWatch) watched = watched || known == folder;
        if (watched) continue;
        const int watch = ::inotify_add_watch(w.descriptor, folder.c_str(), watchedEvents);
        if (watch < 0) {
            tk::reportError("cannot watch " + utf8Text(folder) + " for changes made elsewhere: " + std::strerror(errno));
            // One folder that fails does not stop the others; as it is not in the map, the next
            // call tries it again.
            continue;
        }
        w.folderOfWatch[watch] = folder;
    }
}

HeldFolder::HeldFolder(const fs::path &folder)
    : path_(folder), descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

// A folder that could not be opened, or was moved from, has -1 and nothing to close.
HeldFolder::~HeldFolder()
{
    if (descriptor_ >= 0) ::close(int(descriptor_));
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1))
{
}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    // Without this test, moving an object onto itself would close its own descriptor.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(int(descriptor_));
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

// Compares device and inode, not only the path, so a folder deleted and made again under the same
// name counts as gone. The open descriptor keeps the old inode number from being reused meanwhile.
bool HeldFolder::stillThere() const
{
    // A removed folder keeps no link to it.
    struct stat held {}, named {};
    return descriptor_ >= 0 && ::fstat(int(descriptor_), &held) == 0 && held.st_nlink > 0 &&
           ::stat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace platform
