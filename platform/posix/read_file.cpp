// Reading on POSIX: open(O_NONBLOCK) returns at once for a FIFO without a
// writer and for a device, fstat says what was opened, and only a regular
// file is read, in blocking mode again.
#include "platform/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

std::runtime_error failure(const std::filesystem::path &file, const std::string &why)
{
    return std::runtime_error("cannot read " + file.string() + ": " + why);
}

class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path &file) : file_(file)
    {
        fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) throw failure(file, std::strerror(errno));
        struct stat status {};
        if (::fstat(fd_, &status) != 0) fail(std::strerror(errno));
        if (S_ISDIR(status.st_mode)) fail("it is a folder");
        if (!S_ISREG(status.st_mode)) fail("it is not a regular file");
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(std::strerror(errno));
        size_ = static_cast<std::uintmax_t>(status.st_size);
    }
    ~RegularFile() { ::close(fd_); }
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    std::uintmax_t size() const { return size_; }

    // Up to `count` bytes from the start.
    std::string read(size_t count)
    {
        std::string bytes;
        char buffer[65536];
        while (bytes.size() < count) {
            const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got < 0) {
                if (errno == EINTR) continue;
                fail(std::strerror(errno));
            }
            if (got == 0) break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
        return bytes;
    }

    [[noreturn]] void fail(const std::string &why)
    {
        const std::runtime_error error = failure(file_, why);
        ::close(fd_);
        fd_ = -1;
        throw error;
    }

private:
    std::filesystem::path file_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

std::string tooLarge(std::uintmax_t size, std::uintmax_t largest)
{
    return "it is " + std::to_string(size) + " bytes, more than the " + std::to_string(largest) +
           " bytes a note may hold";
}

}  // namespace

std::string readWholeFile(const std::filesystem::path &file, std::uintmax_t largest)
{
    RegularFile in(file);
    if (in.size() > largest) in.fail(tooLarge(in.size(), largest));
    // One byte more than allowed tells a file that grew since fstat.
    std::string bytes = in.read(static_cast<size_t>(largest) + 1);
    if (bytes.size() > largest) in.fail(tooLarge(bytes.size(), largest));
    return bytes;
}

std::string readFileStart(const std::filesystem::path &file, size_t count)
{
    RegularFile in(file);
    return in.read(count);
}

}  // namespace platform
