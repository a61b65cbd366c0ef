// Note files on Windows: the system's ANSI code page with CR LF line ends.
#include "platform/text_encoding.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Works in two passes: the first call, given no buffer, only measures the UTF-16 units needed, and
// the second fills a string of that size. With MB_ERR_INVALID_CHARS, which the callers pass, a
// malformed sequence makes the first call return 0, and `what` becomes the exception's text.
std::wstring wideFrom(UINT codePage, DWORD flags, const std::string &bytes, const char *what)
{
    // MultiByteToWideChar fails on a length of 0, so without this line an empty note would be
    // reported as malformed.
    if (bytes.empty()) return {};
    if (bytes.size() > static_cast<size_t>(INT_MAX)) throw std::runtime_error(std::string(what) + ": too large");
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (length == 0) throw std::runtime_error(what);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), length);
    return wide;
}

// The first character of `wide` that the ANSI code page has no byte for.
std::string firstUnrepresentable(const std::wstring &wide)
{
    for (size_t i = 0; i < wide.size(); ++i) {
        // A surrogate pair has to be converted as one character; either half alone has no byte in
        // a code page.
        const size_t units = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() ? 2 : 1;
        BOOL usedDefault = FALSE;
        char buffer[8];
        // Only the flag matters here, not the bytes. The conversion flags match those in
        // encodeNoteText, so both refuse the same characters.
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data() + i, static_cast<int>(units), buffer,
                            sizeof buffer, nullptr, &usedDefault);
        if (usedDefault) {
            unsigned long code = wide[i];
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, named
            // "U+1F600".
            if (units == 2) code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            char name[16];
            snprintf(name, sizeof name, "U+%04lX", code);
            return name;
        }
        i += units - 1;
    }
    return "a character";
}

}  // namespace

std::string decodeNoteBytes(const std::string &bytes)
{
    if (GetACP() == CP_UTF8) {
        return platform::win32::utf8(wideFrom(CP_UTF8, MB_ERR_INVALID_CHARS, bytes,
                                 "note file is not valid in the system's code page (UTF-8)"));
    }
    return platform::win32::utf8(wideFrom(CP_ACP, MB_ERR_INVALID_CHARS, bytes,
                             "note file is not valid in the system's ANSI code page"));
}

std::string encodeNoteText(const std::string &text)
{
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    // Done before the UTF-8 return below, so that invalid text throws under that code page too.
    const std::wstring wide = wideFrom(CP_UTF8, MB_ERR_INVALID_CHARS, crlf, "note text is not valid UTF-8");
    // Must come before the calls below: for UTF-8, WideCharToMultiByte accepts neither
    // WC_NO_BEST_FIT_CHARS nor a used-default pointer.
    if (GetACP() == CP_UTF8) return crlf;
    if (wide.empty()) return {};

    const int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                           &usedDefault);
    // Throws rather than letting the default character replace the user's text in the file.
    if (usedDefault)
        throw std::runtime_error("note text holds " + firstUnrepresentable(wide) +
                                 ", which the system's ANSI code page (" + std::to_string(GetACP()) +
                                 ") cannot represent");
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}
