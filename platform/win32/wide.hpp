// Windows: conversions between the program's UTF-8 and the system's UTF-16,
// command-line words, and system error codes as text. Only platform/win32/ and the Windows tests include it.
#pragma once

#include <windows.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16. Throws std::runtime_error when `text` is not UTF-8.
inline std::wstring wide(std::string_view text)
{
    if (text.empty()) return {};
    if (text.size() > static_cast<size_t>(INT_MAX)) throw std::runtime_error("text is too long");
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) throw std::runtime_error("text is not valid UTF-8");
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, result.data(), length);
    return result;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string utf8(std::wstring_view text)
{
    if (text.empty()) return {};
    if (text.size() > static_cast<size_t>(INT_MAX)) throw std::runtime_error("text is too long");
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

// A path in UTF-8, for messages and for functions that take UTF-8.
inline std::string pathText(const std::filesystem::path &path)
{
    return utf8(std::wstring_view(path.native()));
}

// One word of a command line, so that CommandLineToArgvW and the C
// runtime read it back unchanged: quoted when it holds a blank or a quote
// or is empty, with the backslashes before a quote (and before the closing
// quote) doubled.
inline std::wstring commandLineWord(std::wstring_view word)
{
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(word);
    std::wstring result = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(backslashes * 2, L'\\');
    result.push_back(L'"');
    return result;
}

// The system's one-line description of a Win32 error or HRESULT code.
inline std::string systemMessage(DWORD code)
{
    wchar_t *buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer) message = utf8(std::wstring_view(buffer, length));
    if (buffer) LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    for (char &c : message)
        if (c == '\r' || c == '\n') c = ' ';
    char code16[16];
    snprintf(code16, sizeof code16, "0x%08lX", static_cast<unsigned long>(code));
    return message.empty() ? std::string("error ") + code16 : message + " (" + code16 + ")";
}

}  // namespace platform::win32
