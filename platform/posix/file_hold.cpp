// POSIX: a hold is a shared flock on an open descriptor. A new file is
// written under a hidden temporary name, locked, and then given its name
// with renameat2(RENAME_NOREPLACE), or link() where the file system does
// not offer that: the lock belongs to the file, so it comes with it.
#include "platform/file_hold.hpp"
#include "platform/posix/file_steps.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string systemError() { return std::strerror(errno); }

// Every hold keeps a descriptor open for as long as the window shows its
// picture. Desktops commonly give a process 1024 descriptors (the soft
// RLIMIT_NOFILE), kept that low for select(), which Tcl's notifier uses;
// and the window needs descriptors of its own to save, to read pictures
// and to talk to the display. So holds take at most half of the limit and
// never more than 512, which also keeps every descriptor below select()'s
// 1024. A picture past that is shown without a hold: until its note is
// saved, Clear Cache in another window may take its file.
std::atomic<std::size_t> descriptorsHeld{0};

std::size_t descriptorsForHolds()
{
    static const std::size_t allowed = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{32};
        const rlim_t soft = limit.rlim_cur == RLIM_INFINITY ? 1024 : limit.rlim_cur;
        return static_cast<std::size_t>(std::min<rlim_t>(soft / 2, 512));
    }();
    return allowed;
}

void lock(int fd, int operation)
{
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) throw std::runtime_error(systemError());
}

// True when `fd` is the file that `path` names now.
bool isNamedFile(int fd, const fs::path &path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

FileHold::FileHold(std::intptr_t handle) : handle_(handle)
{
    if (handle_ != none) ++descriptorsHeld;
}

void FileHold::release()
{
    if (handle_ != none) {
        ::close(static_cast<int>(handle_));
        --descriptorsHeld;
    }
    handle_ = none;
}

std::optional<FileHold> createHeldFile(const fs::path &path, std::string_view bytes)
{
    auto failure = [&](const std::string &why) { return std::runtime_error("cannot write " + path.string() + ": " + why); };
    static std::mt19937 generator{std::random_device{}()};
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const fs::path temporary =
        folder / ("." + std::to_string(std::uniform_int_distribution<unsigned>()(generator)) + ".new.tmp");
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw failure("cannot create a file in " + folder.string() + ": " + systemError());
    FileHold hold(fd);
    auto abandon = [&](const std::string &step) {
        const std::string why = step + ": " + systemError();
        ::unlink(temporary.c_str());
        return failure(why);
    };
    try {
        lock(fd, LOCK_SH);
    } catch (const std::runtime_error &error) {
        ::unlink(temporary.c_str());
        throw failure(std::string("cannot lock the file: ") + error.what());
    }
    if (!writeAll(fd, bytes)) throw abandon("cannot write the file");
    if (::fsync(fd) != 0) throw abandon("cannot flush the file to disk");
    if (!renameWithoutReplacing(temporary, path)) {
        if (errno == EEXIST) {
            ::unlink(temporary.c_str());
            return std::nullopt;
        }
        throw abandon("cannot give the file its name");
    }
    if (descriptorsHeld > descriptorsForHolds()) hold = FileHold();
    return hold;
}

FileHold holdFile(const fs::path &path)
{
    auto failure = [&](const std::string &why) { return std::runtime_error("cannot hold " + path.string() + ": " + why); };
    if (descriptorsHeld >= descriptorsForHolds()) return FileHold();
    // Non-blocking: a FIFO named as a picture must not stop the window.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw failure(systemError());
    FileHold hold(fd);
    try {
        lock(fd, LOCK_SH);
    } catch (const std::runtime_error &error) {
        throw failure(error.what());
    }
    // Clearing the cache may have taken the file away while this waited.
    if (!isNamedFile(fd, path)) throw failure("it was removed from its folder");
    return hold;
}

Removal removeUnlessHeld(const fs::path &file, const std::function<void()> &remove)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return Removal::gone;
        throw std::runtime_error("cannot open " + file.string() + ": " + systemError());
    }
    const FileHold exclusive(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Removal::held;
        if (errno != EINTR) throw std::runtime_error("cannot lock " + file.string() + ": " + systemError());
    }
    if (!isNamedFile(fd, file)) return Removal::gone;  // another window cleared it first
    remove();
    return Removal::removed;
}

}  // namespace platform
