// Windows: processes start with CreateProcessW, whose command line is built
// by the quoting rules that the C runtime's argument parser undoes; web
// addresses go to the shell's handler for their scheme. Nothing waits for
// a started process, and its handles are closed at once.
#include "platform/process.hpp"

#include "platform/win32/com.hpp"
#include "platform/win32/wide.hpp"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using win32::utf8;
using win32::wide;

bool hasDirectoryPart(std::wstring_view program)
{
    return program.find_first_of(L"\\/:") != std::wstring_view::npos;
}

// A bare program name, looked up in the folders of PATH only: unlike
// CreateProcessW's own search, not in the working directory, which holds
// notes and pictures, not programs.
std::wstring searchPath(const std::wstring &name)
{
    const DWORD pathLength = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (pathLength == 0) return {};
    std::wstring path(pathLength, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), pathLength));
    std::wstring found(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = SearchPathW(path.c_str(), name.c_str(), L".exe", static_cast<DWORD>(found.size()),
                                         found.data(), nullptr);
        if (length == 0) return {};
        if (length < found.size()) {
            found.resize(length);
            return found;
        }
        found.resize(length);
    }
    return {};
}

std::wstring moduleFileName()
{
    std::wstring name(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            throw std::runtime_error("cannot find the running program: " + win32::systemMessage(GetLastError()));
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

// The final path of an existing file, links and short names resolved, in
// its ordinary form (no "\\?\" prefix); empty when it cannot be found.
std::wstring finalPath(const std::wstring &file)
{
    HANDLE handle = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length);
        length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    CloseHandle(handle);
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    constexpr std::wstring_view unc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view local = L"\\\\?\\";
    if (path.starts_with(unc)) return L"\\\\" + path.substr(unc.size());
    if (path.starts_with(local)) return path.substr(local.size());
    return path;
}

}  // namespace

void startProcess(const std::string &program, const std::vector<std::string> &args)
{
    const std::wstring name = wide(program);
    const std::wstring executable = hasDirectoryPart(name) ? name : searchPath(name);
    if (executable.empty()) throw std::runtime_error("cannot start " + program + ": it is not on PATH");

    std::wstring commandLine = win32::commandLineWord(executable);
    for (const std::string &arg : args) commandLine += L" " + win32::commandLineWord(wide(arg));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        throw std::runtime_error("cannot start " + program + ": " + win32::systemMessage(GetLastError()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

std::filesystem::path runningExecutable()
{
    const std::wstring module = moduleFileName();
    const std::wstring resolved = finalPath(module);
    return std::filesystem::path(resolved.empty() ? module : resolved);
}

std::filesystem::path programDirectory()
{
    return runningExecutable().parent_path();
}

void openWebAddress(const std::string &address)
{
    // The shell takes a bare "www." address for a file name (relative to
    // the working directory, where it could name a program); as an http
    // address it reaches the browser like the others.
    std::string target = address;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (target.size() >= 4 && lower(target[0]) == 'w' && lower(target[1]) == 'w' && lower(target[2]) == 'w' &&
        target[3] == '.')
        target = "http://" + target;
    win32::startCom();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        throw std::runtime_error("cannot open " + address + " in the web browser: " +
                                 win32::systemMessage(GetLastError()));
}

void openFolder(const std::filesystem::path &folder)
{
    // The file manager itself, from the Windows folder.
    std::wstring windows(MAX_PATH, L'\0');
    const UINT length = GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
    if (length == 0 || length >= windows.size())
        throw std::runtime_error("cannot find the Windows folder: " + win32::systemMessage(GetLastError()));
    windows.resize(length);
    std::filesystem::path shown = folder;
    shown.make_preferred();
    startProcess(utf8(windows + L"\\explorer.exe"), {win32::pathText(shown)});
}

}  // namespace platform
