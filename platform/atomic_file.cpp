/*
 * Reads a whole file as raw bytes and reports a folder, a failed open or a failed read as a
 * std::runtime_error naming the file.
 */
#include "platform/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace platform {

std::string readWholeFile(const std::filesystem::path &file)
{
    auto fail = [&](const std::string &why) -> std::runtime_error {
        return std::runtime_error("cannot read " + file.string() + ": " + why);
    };
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) throw fail("it is a folder");
    // Cleared so that an older error is not reported as the cause.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw fail(errno ? std::strerror(errno) : "it cannot be opened");
    std::string bytes;
    // The last read usually falls short and fails, yet gcount() still counts its bytes: 70000
    // bytes arrive as 65536 and then 4464.
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, in.gcount());
    if (in.bad()) throw fail(errno ? std::strerror(errno) : "reading failed");
    return bytes;
}

}  // namespace platform
