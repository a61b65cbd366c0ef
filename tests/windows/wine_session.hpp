// The Linux side of the Windows suite: a throwaway Wine prefix holding the
// Windows program folder, Windows processes started in it, and the X
// display as the tests observe it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace winesuite {

// One Wine prefix for the whole suite. Made by the suite's environment
// before the first test, removed after the last.
//
// The prefix's Z: drive (Wine's view of /) is removed, so the program finds
// nothing through the build machine's paths: it has what its own folder
// holds, as on a Windows machine. Its D: drive is an empty folder on
// another file system than Wine's Recycle Bin, which does not take its
// files.
class WineSession {
public:
    static void start();
    static void stop();
    // Ends every Windows process of the prefix, and waits for them.
    static void endWindowsProcesses();

    static const std::filesystem::path &prefix();
    // C:\Scrivlet, the Windows program folder (and its path in the prefix).
    static std::filesystem::path programFolder();
    static constexpr const char *programFolderWindows = "C:\\Scrivlet";
    // C:\fixtures: pictures and odd files for the tests.
    static std::filesystem::path fixtures();
    static constexpr const char *fixturesWindows = "C:\\fixtures";
    // C:\installer: the installer (Scrivlet-setup.exe), when the build made one.
    static std::filesystem::path installerFolder();
    static constexpr const char *installerWindows = "C:\\installer\\Scrivlet-setup.exe";
    // The folder where the stand-in xdg-open leaves what it was given.
    static const std::filesystem::path &browserRecords();
};

// Writes the picture fixtures (wine_fixtures.cpp).
void writePictureFixtures(const std::filesystem::path &folder);

// A Windows program started with `wine` in the program folder.
class WineProcess {
public:
    // `program` is a path relative to the program folder, or a program
    // Wine knows ("notepad"). `environment` entries ("NAME=value") are added.
    explicit WineProcess(const std::string &program, std::vector<std::string> args = {},
                         std::vector<std::string> environment = {});
    ~WineProcess();
    WineProcess(const WineProcess &) = delete;
    WineProcess &operator=(const WineProcess &) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // What it wrote, line ends made LF.
    std::string output() const;
    std::string errors() const;

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::filesystem::path outputFile_;
    std::filesystem::path errorFile_;
};

// Runs a Windows program to its end; returns its exit code (nullopt on
// timeout) and its output.
std::optional<int> runWindowsProgram(const std::string &program, const std::vector<std::string> &args,
                                     std::string &output, std::chrono::milliseconds timeout,
                                     std::vector<std::string> environment = {});

// ---- the display -------------------------------------------------------------

// The visible X window of process `pid` whose name matches `titlePattern`
// (a regular expression for xdotool), waiting up to `timeout`; empty if none.
std::string windowOf(pid_t pid, const std::string &titlePattern,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Every visible X window whose name matches `titlePattern`.
std::vector<std::string> windowsNamed(const std::string &titlePattern);

// The colour (0xRRGGBB) of one pixel of a window, or nullopt when it
// cannot be read.
std::optional<unsigned long> pixelOf(const std::string &window, int x, int y);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometryOf(const std::string &window);

// Real input through xdotool. activate() returns once the window holds
// the keyboard focus; false if it does not come.
bool activate(const std::string &window);
void clickAt(const std::string &window, int x, int y);
void typeText(const std::string &text);
void pressKeys(const std::string &keys);  // e.g. "ctrl+shift+Left"

// A window's _NET_WM_STATE atoms, as xprop prints them.
std::string netWmState(const std::string &window);

// The visible top-level windows as Windows sees them, the top of the
// z-order first (scrivlet_windows_tests.exe --stacking).
struct StackedWindow {
    bool topmost = false;
    bool maximised = false;
    std::string title;
};
struct WindowsStack {
    std::string front;  // the title of the window in front, or "none"
    std::vector<StackedWindow> windows;
};
WindowsStack windowsStack();

}  // namespace winesuite
