// Windows: the user's local application data folder, the one Windows keeps
// per user and per machine.
#include "platform/program_directory.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

fs::path userDataDirectory()
{
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(result)) {
        // The shell requires the buffer to be freed by the caller even when the call fails.
        CoTaskMemFree(folder);
        throw std::runtime_error("cannot find the local application data folder: " +
                                 win32::systemMessage(static_cast<DWORD>(result)));
    }
    // The path copies the text, so the shell's buffer can be freed before the result is used.
    fs::path path(folder);
    CoTaskMemFree(folder);
    // The folder is only named here, not created; it may not exist yet.
    return path / L"Scrivlet";
}

fs::path homeDirectory()
{
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        throw std::runtime_error("cannot find the user profile folder: " +
                                 win32::systemMessage(static_cast<DWORD>(result)));
    }
    fs::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

// Nothing is done to the folder, so it keeps the access rights it already has.
void claimPrivateDirectory(const fs::path &) {}

std::optional<fs::path> autostartFolder()
{
    PWSTR folder = nullptr;
    // The flag has Windows create the Startup folder if it is missing. Failure gives an empty
    // result here, where the other lookups throw, so the caller must check for it.
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        return std::nullopt;
    }
    fs::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

void makePrivateDirectories(const fs::path &folder)
{
    std::error_code error;
    // Missing parents are created too, and a folder that already exists is no error. No access
    // rights are set, so new folders inherit those of their parent.
    fs::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot create folder " + win32::pathText(folder) + ": " + error.message());
}

}  // namespace platform
