// Starting other programs: further note windows, the file manager, the web
// browser. Processes start directly (no shell), the caller never waits for
// them, and each one is reaped when it ends so that no zombie is left.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts `program` (looked up on PATH when it has no directory part) with
// `args`. Throws std::runtime_error naming the program when it cannot start.
void startProcess(const std::string &program, const std::vector<std::string> &args);

// The running executable and the directory that holds it, links resolved.
std::filesystem::path runningExecutable();
std::filesystem::path programDirectory();

// The file name of the program's executable in the program directory.
#ifdef _WIN32
inline constexpr const char *programExecutableName = "Scrivlet.exe";
#else
inline constexpr const char *programExecutableName = "scrivlet";
#endif

// Hands a web address to the desktop's default browser.
void openWebAddress(const std::string &address);

// Shows a folder in the desktop's file manager.
void openFolder(const std::filesystem::path &folder);

}  // namespace platform
