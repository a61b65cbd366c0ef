// Shared by the in-process tests of the Windows build (scrivlet_windows_tests.exe).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace wintest {

// The folder of picture fixtures that the wine suite writes before it runs
// this program: %SCRIVLET_FIXTURES%, or C:\fixtures.
std::filesystem::path fixtures();

// The bytes of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path &file);
void writeFile(const std::filesystem::path &file, const std::string &bytes);

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Puts a `width` x `height` bitmap of two colours on the clipboard as
// CF_DIB, as a screenshot tool does; 0 when it is there.
int putBitmapOnClipboard(int width, int height);

// A path as Tcl writes it: UTF-8, with forward slashes.
std::string tclPath(const std::filesystem::path &path);

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path &folder);

}  // namespace wintest
