// Windows: the UTF-16 command line, split by the rules of the C runtime
// (CommandLineToArgvW), and the console of the process that started us.
#include "platform/arguments.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

namespace platform {

std::vector<std::string> commandLineWords(int argc, char **argv)
{
    int count = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(win32::utf8(std::wstring_view(words[i])));
    LocalFree(words);
    return result;
}

void useParentConsole()
{
    // Handles that the parent passed (a file, a pipe, a console) stay.
    auto missing = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    const bool noOutput = missing(STD_OUTPUT_HANDLE);
    const bool noErrors = missing(STD_ERROR_HANDLE);
    if (!noOutput && !noErrors) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (noOutput && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (noErrors && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace platform
