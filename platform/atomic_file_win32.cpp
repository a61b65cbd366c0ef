// Atomic replacement on Windows: a new temporary file in the target's
// folder, FlushFileBuffers, then MoveFileExW over the target with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
#include "platform/atomic_file.hpp"

#include "platform/wide_win32.hpp"

#include <windows.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace platform {
namespace {

// Joins a dot, at most 120 characters of the target's name, a random suffix and ".tmp": "a.scrvlt"
// may give ".a.scrvlt.k3x9q0ab.tmp".
std::wstring temporaryName(const std::filesystem::path &target)
{
    static std::mt19937 generator{std::random_device{}()};
    static constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    // std::size counts the closing null, giving 37, and the distribution includes its upper bound,
    // so 35 is the last index, the "9".
    for (int i = 0; i < 8; ++i)
        suffix += letters[std::uniform_int_distribution<int>(0, static_cast<int>(std::size(letters)) - 2)(generator)];
    // Ending in neither ".scrvlt" nor ".png", so that no listing of notes or
    // pictures picks up a left-over one.
    return L"." + target.filename().wstring().substr(0, 120) + L"." + suffix + L".tmp";
}

}  // namespace

void replaceFileAtomically(const std::filesystem::path &target, std::string_view bytes)
{
    auto fail = [&](const std::string &step, DWORD error) -> std::runtime_error {
        return std::runtime_error("cannot write " + win32::pathText(target) + ": " + step + ": " + win32::systemMessage(error));
    };
    // A bare file name has no parent. The temporary file must share the target's volume, because
    // the move below does not allow copying.
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = L".";

    // Failing to read the attributes counts as having no file to replace.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
    if (replacing && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw std::runtime_error("cannot write " + win32::pathText(target) + ": it is not a regular file");
    if (replacing && (attributes & FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot write " + win32::pathText(target) + ": the file is read-only");

    std::filesystem::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder / temporaryName(target);
        // CREATE_NEW fails when the name is taken, so no existing file is overwritten. Only that
        // error leads to another name, for at most 100 attempts; any other ends the loop.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (error = GetLastError()) != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) throw fail("cannot create a temporary file in " + win32::pathText(folder), error);

    auto abandon = [&](const std::string &step) -> std::runtime_error {
        // Read first, because closing and deleting may overwrite the thread's last error.
        const DWORD cause = GetLastError();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(temporary.c_str());
        return fail(step, cause);
    };
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so the bytes go in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) throw abandon("cannot write the temporary file");
        bytes.remove_prefix(written);
    }
    // Flushed before the move, so that the target's name never passes to contents still waiting in
    // the cache.
    if (!FlushFileBuffers(file)) throw abandon("cannot flush the temporary file to disk");
    // The file was opened without sharing, so it must be closed before it can be moved. Resetting
    // the handle at once keeps abandon() from closing it a second time.
    const BOOL closed = CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed) throw abandon("cannot close the temporary file");
    // The note keeps its hidden, archive and similar marks.
    if (replacing) SetFileAttributesW(temporary.c_str(), attributes);
    // Up to here the target is untouched, so a failure only costs the temporary file.
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw abandon("cannot move the temporary file over it");
}

}  // namespace platform
