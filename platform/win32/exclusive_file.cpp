// Windows: a new file takes its name with MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, which never replaces a file. A bound save
// checks the file's identity just before it replaces it; Windows offers
// no lock that holds across a rename of the locked file.
#include "platform/exclusive_file.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>

#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace platform {

NewFile writeNewFile(const fs::path &folder, const std::string &stem, const std::string &extension,
                     std::string_view bytes)
{
    static std::mt19937 generator{std::random_device{}()};
    const fs::path temporary =
        folder / ("." + std::to_string(std::uniform_int_distribution<unsigned>()(generator)) + ".new.tmp");
    replaceFileAtomically(temporary, bytes);
    auto utf8 = [](const std::string &text) { return fs::path(std::u8string(text.begin(), text.end())); };
    for (int number = 1; number <= 10000; ++number) {
        const std::string suffix = (number == 1 ? "" : " " + std::to_string(number)) + extension;
        const fs::path candidate = folder / utf8(shortenedStem(stem, suffix, 255) + suffix);
        if (MoveFileExW(temporary.c_str(), candidate.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const std::optional<FileIdentity> identity = fileIdentity(candidate);
            return {candidate, identity.value_or(FileIdentity{})};
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            DeleteFileW(temporary.c_str());
            throw std::runtime_error("cannot write " + candidate.string() + ": error " + std::to_string(error));
        }
    }
    DeleteFileW(temporary.c_str());
    throw std::runtime_error("cannot write " + (folder / utf8(stem + extension)).string() +
                             ": every numbered name is taken");
}

std::optional<FileIdentity> replaceFileIfUnchanged(const fs::path &target, std::string_view bytes,
                                                   const FileIdentity &expected)
{
    const std::optional<FileIdentity> now = fileIdentity(target);
    if (!now || *now != expected) return std::nullopt;
    return replaceFileAtomically(target, bytes);
}

}  // namespace platform
