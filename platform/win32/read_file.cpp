// Reading on Windows: only a file that the file system calls a regular file
// is opened (not a folder, nor a device such as CON or NUL).
#include "platform/read_file.hpp"

#include "platform/win32/wide.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace platform {
namespace {

std::runtime_error failure(const std::filesystem::path &file, const std::string &why)
{
    return std::runtime_error("cannot read " + win32::pathText(file) + ": " + why);
}

// The type is checked before opening, since opening a device could block or yield endless data.
// The size is the one seen before the open and may be outdated by the time the bytes are read.
std::ifstream openRegular(const std::filesystem::path &file, std::uintmax_t *size)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) throw failure(file, error.message());
    if (std::filesystem::is_directory(status)) throw failure(file, "it is a folder");
    if (!std::filesystem::is_regular_file(status)) throw failure(file, "it is not a regular file");
    *size = std::filesystem::file_size(file, error);
    if (error) throw failure(file, error.message());
    // Cleared so that a nonzero value after the open comes from this attempt and not from an
    // earlier call; if it stays 0, the general wording is used.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw failure(file, errno ? std::strerror(errno) : "it cannot be opened");
    return in;
}

std::string readUpTo(std::ifstream &in, const std::filesystem::path &file, size_t count)
{
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < count) {
        // The last request shrinks to what is still wanted: for a count of 70000, the reads ask
        // for 65536 and then 4464 bytes.
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, count - bytes.size())));
        if (in.gcount() <= 0) break;
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    // Reaching the end of the file sets the eof and fail bits but not bad, so a short file is
    // returned as it is.
    if (in.bad()) throw failure(file, errno ? std::strerror(errno) : "reading failed");
    return bytes;
}

std::string tooLarge(std::uintmax_t size, std::uintmax_t largest)
{
    return "it is " + std::to_string(size) + " bytes, more than the " + std::to_string(largest) +
           " bytes a note may hold";
}

}  // namespace

std::string readWholeFile(const std::filesystem::path &file, std::uintmax_t largest)
{
    std::uintmax_t size = 0;
    std::ifstream in = openRegular(file, &size);
    if (size > largest) throw failure(file, tooLarge(size, largest));
    // One byte beyond the limit is requested, so a file that grew after the size check is still
    // caught: with a limit of 1000, receiving 1001 bytes means it is too large.
    std::string bytes = readUpTo(in, file, static_cast<size_t>(largest) + 1);
    if (bytes.size() > largest) throw failure(file, tooLarge(bytes.size(), largest));
    return bytes;
}

std::string readFileStart(const std::filesystem::path &file, size_t count)
{
    std::uintmax_t size = 0;
    std::ifstream in = openRegular(file, &size);
    // The size is not checked, so a file of any length is accepted; one shorter than count comes
    // back whole.
    return readUpTo(in, file, count);
}

}  // namespace platform
