// Atomic replacement on POSIX: open(O_EXCL) a temporary name in the target's
// folder, write, fsync, rename over the target, fsync the folder.
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace platform {
namespace {

std::string temporaryName(const std::filesystem::path &target)
{
    static std::mt19937 generator{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += letters[std::uniform_int_distribution<int>(0, sizeof letters - 2)(generator)];
    // Hidden, and ending in neither ".scrvlt" nor ".png", so that no folder
    // listing of notes or pictures picks up a left-over one.
    // A long name is cut, so that the temporary one still fits.
    return "." + target.filename().string().substr(0, 120) + "." + suffix + ".tmp";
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

void replaceFileAtomically(const std::filesystem::path &requested, std::string_view bytes)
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

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / temporaryName(target);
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
    if (replacing) {
        if (::fchmod(fd, existing.st_mode & 07777) != 0) throw abandon("cannot keep the permissions");
        // Only the superuser may give a file away; anyone else already owns it.
        if (::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            throw abandon("cannot keep the owner");
    }
    if (::fsync(fd) != 0) throw abandon("cannot flush the temporary file to disk");
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw abandon("cannot close the temporary file");
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw abandon("cannot move the temporary file over it");

    // Make the rename itself durable. The new file is in place whatever
    // this says, and not every file system can flush a folder.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

}  // namespace platform
