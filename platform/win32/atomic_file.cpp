// Atomic replacement on Windows: the target's temporary file in its
// folder, opened without sharing, FlushFileBuffers, then MoveFileExW over the target with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
#include "platform/atomic_file.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>

namespace platform {
namespace {

// Ending in neither ".scrvlt" nor ".png", so that no listing of notes or
// pictures picks up a left-over one.
std::wstring temporaryName(const std::filesystem::path &target)
{
    return L"." + target.filename().wstring().substr(0, 120) + L".tmp";
}

// A name of its own, for a save that finds the target's temporary file
// open in another process.
std::wstring uniqueTemporaryName(const std::filesystem::path &target)
{
    static std::mt19937 generator{std::random_device{}()};
    static constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    for (int i = 0; i < 8; ++i)
        suffix += letters[std::uniform_int_distribution<int>(0, static_cast<int>(std::size(letters)) - 2)(generator)];
    const std::wstring name = temporaryName(target);
    return name.substr(0, name.size() - 4) + L"." + suffix + L".tmp";
}

std::optional<FileIdentity> identityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                        static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                  info.ftLastWriteTime.dwLowDateTime)};
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

FileIdentity replaceFileAtomically(const std::filesystem::path &target, std::string_view bytes)
{
    auto fail = [&](const std::string &step, DWORD error) -> std::runtime_error {
        return std::runtime_error("cannot write " + win32::pathText(target) + ": " + step + ": " + win32::systemMessage(error));
    };
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = L".";

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
    if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw std::runtime_error("cannot write " + win32::pathText(target) + ": it is not a regular file");
    if (replacing && (attributes & FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot write " + win32::pathText(target) + ": the file is read-only");

    // The target's own temporary file, opened for this process alone (no
    // sharing): a new one, or the one a killed save left. While it stays
    // open here no other save can take it, nor can it be moved away from
    // under another save that holds it.
    std::filesystem::path temporary = folder / temporaryName(target);
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE && !SetEndOfFile(file)) {
        error = GetLastError();
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE && error != ERROR_PATH_NOT_FOUND; ++attempt) {
        temporary = folder / uniqueTemporaryName(target);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (error = GetLastError()) != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) throw fail("cannot create a temporary file in " + win32::pathText(folder), error);

    auto abandon = [&](const std::string &step) -> std::runtime_error {
        const DWORD cause = GetLastError();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(temporary.c_str());
        return fail(step, cause);
    };
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) throw abandon("cannot write the temporary file");
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file)) throw abandon("cannot flush the temporary file to disk");
    const BOOL closed = CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed) throw abandon("cannot close the temporary file");
    // The note keeps its hidden, archive and similar marks; a new note gets
    // none, whatever a temporary file taken over had.
    SetFileAttributesW(temporary.c_str(), replacing ? attributes : FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw abandon("cannot move the temporary file over it");
    if (const std::optional<FileIdentity> written = fileIdentity(target)) return *written;
    return {};
}

}  // namespace platform
