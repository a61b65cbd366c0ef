// Windows: the foreground window is what GetForegroundWindow names.

#include "platform/foreground.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>

#include <string>

namespace platform {
namespace {

// A window whose text cannot be read counts as one with an empty title.
std::string windowTitle(HWND window)
{
    // The length is an upper bound; the copy reports what it really wrote.
    const int bound = GetWindowTextLengthW(window);
    if (bound <= 0) return {};
    std::wstring buffer(static_cast<size_t>(bound) + 1, L'\0');
    const int length = GetWindowTextW(window, buffer.data(), bound + 1);
    return length > 0 ? win32::utf8(std::wstring_view(buffer.data(), static_cast<size_t>(length))) : std::string();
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
