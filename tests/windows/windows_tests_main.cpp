// The in-process tests of the Windows build, and the small helpers that the
// tests and the wine suite (tests/windows/wine_suite.cpp) start:
//
//   scrivlet_windows_tests.exe [GoogleTest flags]
//       runs the tests; the working directory is the program folder
//   scrivlet_windows_tests.exe --record-words FILE [WORD...]
//       writes the words after FILE to FILE, each in UTF-8 and ended by a
//       NUL byte (to see what a started process received)
//   scrivlet_windows_tests.exe --window TITLE
//       shows an ordinary application window titled TITLE until ended
//   scrivlet_windows_tests.exe --put-bitmap WIDTH HEIGHT
//       puts a bitmap of that size on the clipboard (CF_DIB) and ends; the
//       clipboard keeps it
//   scrivlet_windows_tests.exe --stacking
//       prints the window in front ("front: TITLE", or "front: none"), then
//       the visible top-level windows of the desktop, the top of the z-order
//       first, one a line: "TOPMOST MAXIMISED TITLE" (0 or 1 each)
#include "platform/arguments.hpp"
#include "platform/win32/wide.hpp"
#include "tests/windows/windows_tests.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace wintest {

fs::path fixtures()
{
    const char *folder = std::getenv("SCRIVLET_FIXTURES");
    return fs::path(folder && *folder ? folder : "C:\\fixtures");
}

std::string readFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string tclPath(const fs::path &path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace wintest

namespace {

int recordWords(const std::vector<std::string> &words)
{
    const fs::path file = fs::path(std::u8string(words[2].begin(), words[2].end()));
    std::string bytes;
    for (size_t i = 3; i < words.size(); ++i) bytes += words[i] + '\0';
    // Whole or not at all: the test polls for the file.
    const fs::path part = file.wstring() + L".part";
    wintest::writeFile(part, bytes);
    return MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

LRESULT CALLBACK plainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int showWindow(const std::string &title)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"ScrivletTestWindow";
    if (!RegisterClassW(&windowClass)) return 1;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, platform::win32::wide(title).c_str(),
                                  WS_OVERLAPPEDWINDOW, 600, 300, 400, 300, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

BOOL CALLBACK printWindow(HWND window, LPARAM);

std::string titleOf(HWND window)
{
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return platform::win32::utf8(title);
}

int printStacking()
{
    const HWND front = GetForegroundWindow();
    std::printf("front: %s\n", front ? titleOf(front).c_str() : "none");
    return EnumWindows(printWindow, 0) ? 0 : 1;
}

BOOL CALLBACK printWindow(HWND window, LPARAM)
{
    if (!IsWindowVisible(window) || IsIconic(window)) return TRUE;
    RECT area{};
    if (!GetWindowRect(window, &area) || area.right <= area.left || area.bottom <= area.top) return TRUE;
    const bool topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    std::printf("%d %d %s\n", topmost ? 1 : 0, IsZoomed(window) ? 1 : 0, titleOf(window).c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> words = platform::commandLineWords(argc, argv);
    if (words.size() >= 3 && words[1] == "--record-words") return recordWords(words);
    if (words.size() == 3 && words[1] == "--window") return showWindow(words[2]);
    if (words.size() == 2 && words[1] == "--stacking") return printStacking();
    if (words.size() == 4 && words[1] == "--put-bitmap")
        return wintest::putBitmapOnClipboard(std::stoi(words[2]), std::stoi(words[3]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
