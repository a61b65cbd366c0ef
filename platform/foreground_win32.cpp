// Windows: the foreground window is what GetForegroundWindow names.
#ifdef _WIN32

#include "platform/foreground.hpp"

#include <windows.h>

#include <string>

namespace platform {
namespace {

std::string toUtf8(const wchar_t *text, int length)
{
    if (length <= 0) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

// A window whose text cannot be read counts as one with an empty title.
std::string windowTitle(HWND window)
{
    // The length is an upper bound; the copy reports what it really wrote.
    const int bound = GetWindowTextLengthW(window);
    if (bound <= 0) return {};
    std::wstring buffer(static_cast<size_t>(bound) + 1, L'\0');
    const int length = GetWindowTextW(window, buffer.data(), bound + 1);
    return toUtf8(buffer.data(), length);
}

}  // namespace

std::optional<ForegroundWindow> foregroundWindow()
{
    HWND window = GetForegroundWindow();
    if (!window) return std::nullopt;
    ForegroundWindow result;
    result.title = windowTitle(window);
    result.maximised = IsZoomed(window) != FALSE;
    return result;
}

std::optional<ForegroundWindow> watchedForegroundWindow() { return foregroundWindow(); }

}  // namespace platform

#endif
