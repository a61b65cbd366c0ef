// Windows: a hold is an open handle whose share mode leaves out
// FILE_SHARE_DELETE, so that no process can delete, rename or recycle the
// file while it is open. A new file is created with CREATE_NEW and keeps
// that handle.
#include "platform/file_hold.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Whether `file` is open somewhere without FILE_SHARE_DELETE: asking for
// delete access, sharing everything, fails then with a sharing violation.
Removal probe(const fs::path &file)
{
    HANDLE handle = CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return Removal::removed;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Removal::held;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Removal::gone;
    throw std::runtime_error("cannot open " + win32::pathText(file) + ": " + win32::systemMessage(error));
}

}  // namespace

FileHold::FileHold(std::intptr_t handle) : handle_(handle) {}

void FileHold::release()
{
    if (handle_ != none) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = none;
}

std::optional<FileHold> createHeldFile(const fs::path &path, std::string_view bytes)
{
    auto failure = [&](DWORD error) {
        return std::runtime_error("cannot write " + win32::pathText(path) + ": " + win32::systemMessage(error));
    };
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::nullopt;
        throw failure(error);
    }
    FileHold hold(reinterpret_cast<std::intptr_t>(handle));
    auto abandon = [&] {
        const DWORD error = GetLastError();
        // Closed first: its own share mode refuses the deletion.
        hold = FileHold();
        DeleteFileW(path.c_str());
        return failure(error);
    };
    for (std::string_view rest = bytes; !rest.empty();) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, rest.data(), chunk, &written, nullptr) || written == 0) throw abandon();
        rest.remove_prefix(written);
    }
    if (!FlushFileBuffers(handle)) throw abandon();
    return hold;
}

FileHold holdFile(const fs::path &path)
{
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot hold " + win32::pathText(path) + ": " + win32::systemMessage(GetLastError()));
    return FileHold(reinterpret_cast<std::intptr_t>(handle));
}

Removal removeUnlessHeld(const fs::path &file, const std::function<void()> &remove)
{
    if (const Removal now = probe(file); now != Removal::removed) return now;
    try {
        remove();
    } catch (...) {
        // A window may have taken its hold since the probe.
        if (probe(file) == Removal::held) return Removal::held;
        throw;
    }
    return Removal::removed;
}

}  // namespace platform
