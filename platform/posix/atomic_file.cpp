// Atomic replacement on POSIX: take the target's temporary file in its
// folder under a lock (flock), write, fsync, rename over the target, fsync
// the folder.
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace platform {
namespace {

// Hidden, and ending in neither ".scrvlt" nor ".png", so that no folder
// listing of notes or pictures picks up a left-over one. A long name is
// cut, so that the temporary one still fits.
std::string temporaryName(const std::filesystem::path &target)
{
    return "." + target.filename().string().substr(0, 120) + ".tmp";
}

// A name of its own, for a save that finds the target's temporary file
// in use by a save in another process.
std::string uniqueTemporaryName(const std::filesystem::path &target)
{
    static std::mt19937 generator{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += letters[std::uniform_int_distribution<int>(0, sizeof letters - 2)(generator)];
    const std::string name = temporaryName(target);
    return name.substr(0, name.size() - 4) + "." + suffix + ".tmp";
}

// Opens the target's temporary file for this save alone, emptied: a new
// one, or the one a killed save left. A save in progress holds a lock on
// it, and so does nobody once the process is gone. Returns -1 when another
// save holds it.
int claimTemporary(const std::filesystem::path &temporary)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        // The save that held the lock just before may have moved its file
        // into place: only the file still under the temporary name is ours.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(temporary.c_str(), &named) == 0 && S_ISREG(held.st_mode) &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return ::ftruncate(fd, 0) == 0 ? fd : (::close(fd), -1);
        ::close(fd);
    }
    return -1;
}

FileIdentity identityOf(const struct stat &status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return identityOf(status);
}

FileIdentity replaceFileAtomically(const std::filesystem::path &requested, std::string_view bytes)
{
    auto fail = [&](const std::string &step, int error) -> std::runtime_error {
        return std::runtime_error("cannot write " + requested.string() + ": " + step + ": " +
                                  std::strerror(error));
    };

    // A link keeps pointing where it did: the file it names is replaced.
    std::filesystem::path target = requested;
    std::error_code ignored;
    if (std::filesystem::is_symlink(requested, ignored)) {
        std::filesystem::path resolved = std::filesystem::canonical(requested, ignored);
        if (!ignored) target = resolved;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode))
        throw std::runtime_error("cannot write " + requested.string() + ": it is not a regular file");
    // As Windows keeps a read-only file: one whose owner may not write it
    // (which also holds for the superuser) or that this user may not write.
    if (replacing && (!(existing.st_mode & S_IWUSR) || ::access(target.c_str(), W_OK) != 0))
        throw std::runtime_error("cannot write " + requested.string() + ": the file is read-only");

    std::filesystem::path temporary = folder / temporaryName(target);
    int fd = claimTemporary(temporary);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / uniqueTemporaryName(target);
        // 0666 before the umask, as for any new file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw fail("cannot create a temporary file in " + folder.string(), errno);

    auto abandon = [&](const std::string &step) -> std::runtime_error {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return fail(step, error);
    };
    if (!writeAll(fd, bytes)) throw abandon("cannot write the temporary file");
    // A temporary file taken over from a killed save has that save's
    // permissions, so they are always set.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, replacing ? existing.st_mode & 07777 : 0666 & ~mask) != 0)
        throw abandon("cannot set the permissions");
    if (replacing) {
        // Only the superuser may give a file away; anyone else already owns it.
        if (::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            throw abandon("cannot keep the owner");
    }
    if (::fsync(fd) != 0) throw abandon("cannot flush the temporary file to disk");
    struct stat written {};
    if (::fstat(fd, &written) != 0) throw abandon("cannot read back the temporary file");
    // Moved while still locked: another save must not take the file over
    // between the flush and the move. The bytes are on the disk already,
    // so closing afterwards cannot lose them.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw abandon("cannot move the temporary file over it");
    ::close(fd);
    fd = -1;

    // Make the rename itself durable. The new file is in place whatever
    // this says, and not every file system can flush a folder.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return identityOf(written);
}

}  // namespace platform
