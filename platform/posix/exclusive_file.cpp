// POSIX: a new file is written under a temporary name of its own and then
// given its name with renameat2(RENAME_NOREPLACE), or, where the file
// system does not offer that, with link() (which never replaces either)
// and unlink() of the temporary name. A bound save locks the note file
// (flock) across the identity check and the rename.
#include "platform/exclusive_file.hpp"
#include "platform/posix/file_steps.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::runtime_error failure(const fs::path &path, const std::string &why)
{
    return std::runtime_error("cannot write " + path.string() + ": " + why);
}

// The longest file name the folder's file system takes, in bytes.
size_t nameLimit(const fs::path &folder)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

std::string randomLetters()
{
    static std::mt19937 generator{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (int i = 0; i < 8; ++i) text += letters[std::uniform_int_distribution<int>(0, sizeof letters - 2)(generator)];
    return text;
}

}  // namespace

NewFile writeNewFile(const fs::path &folder, const std::string &stem, const std::string &extension,
                     std::string_view bytes)
{
    const fs::path first = folder / (stem + extension);
    // The complete file first, under a hidden name of its own.
    const fs::path temporary = folder / ("." + randomLetters() + ".new.tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw failure(first, std::string("cannot create a file in ") + folder.string() + ": " + std::strerror(errno));
    auto abandon = [&](const std::string &step) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure(first, step + ": " + std::strerror(error));
    };
    if (!writeAll(fd, bytes)) throw abandon("cannot write the file");
    if (::fsync(fd) != 0) throw abandon("cannot flush the file to disk");
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw abandon("cannot read the file back");
    ::close(fd);

    const size_t limit = nameLimit(folder);
    for (int number = 1; number <= 10000; ++number) {
        const std::string suffix = (number == 1 ? "" : " " + std::to_string(number)) + extension;
        const fs::path candidate = folder / (shortenedStem(stem, suffix, limit) + suffix);
        if (renameWithoutReplacing(temporary, candidate)) {
            if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
                ::fsync(folderFd);
                ::close(folderFd);
            }
            return {candidate,
                    {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec}};
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.c_str());
            throw failure(candidate, std::strerror(error));
        }
    }
    ::unlink(temporary.c_str());
    throw failure(first, "every numbered name is taken");
}

std::optional<FileIdentity> replaceFileIfUnchanged(const fs::path &target, std::string_view bytes,
                                                   const FileIdentity &expected)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) return std::nullopt;  // gone: another one now
            break;  // not readable: the check below and the write report it
        }
        // Waits while another note window saves this file.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another save may have put a new file in place while this one
        // waited: only the file still under the name counts.
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || ::stat(target.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        const std::optional<FileIdentity> now = fileIdentity(target);
        if (!now || *now != expected) {
            ::close(fd);
            return std::nullopt;
        }
        try {
            const FileIdentity written = replaceFileAtomically(target, bytes);
            ::close(fd);
            return written;
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    const std::optional<FileIdentity> now = fileIdentity(target);
    if (!now || *now != expected) return std::nullopt;
    return replaceFileAtomically(target, bytes);
}

}  // namespace platform
