// Test and benchmark support: a private X display (Xvfb) with a window
// manager of the caller's choosing, and what a user does on it: clicking a
// window, and reading the X server's own stacking order.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// A window manager as the desktop starts it.
struct WindowManager {
    std::string name;
    std::vector<std::string> command;
};

// The window managers the stacking is checked under, each as started on a
// bare display (no compositor, no session manager).
const std::vector<WindowManager> &commonWindowManagers();

// Starts Xvfb and the window manager (none for an empty command), waits
// until the manager has announced itself, and points DISPLAY at the new
// display for this process and everything it starts. Undone when destroyed.
class PrivateDesktop {
public:
    explicit PrivateDesktop(const WindowManager &manager, const std::string &screen = "1600x1200x24");
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    const std::string &display() const { return display_; }
    pid_t serverPid() const { return serverPid_; }
    pid_t managerPid() const { return managerPid_; }

private:
    void stop();

    std::filesystem::path home_;
    std::string display_;
    std::string previousDisplay_;
    pid_t serverPid_ = -1;
    pid_t managerPid_ = -1;
};

// A helper program (wish, xmessage) on the current display, ended by its pid.
class HelperProcess {
public:
    explicit HelperProcess(std::vector<std::string> argv, std::vector<std::string> environment = {});
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;
    void stop(int signal);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A wish window of `width` x `height` at (x, y) with this title, plain
// grey, found once it is mapped.
struct PlainWindow {
    PlainWindow(const std::string &title, int x, int y, int width = 300, int height = 200);
    std::string instance;
    HelperProcess process;
    std::string id;  // empty if it never appeared
};

// X ids as xdotool prints them, and back.
// Starts argv (searched on PATH) with its output thrown away; entries of
// `environment` ("NAME=value") replace inherited ones of the same name.
// With `displayFd` that descriptor becomes the child's descriptor 5; with
// `ownGroup` the child leads a process group of its own. Throws when it
// cannot be started.
pid_t spawnQuiet(std::vector<std::string> argv, const std::vector<std::string> &environment, int displayFd = -1,
                 bool ownGroup = false);

unsigned long windowNumber(const std::string &id);

// Moves the pointer to (x, y) inside `window` and clicks the first button,
// as a user does.
void clickWindow(const std::string &window, int x = 20, int y = 20);
// The window manager's _NET_ACTIVE_WINDOW; 0 when none.
unsigned long activeWindow();
// Whether _NET_WM_STATE of `window` holds `state` (e.g. "_NET_WM_STATE_ABOVE").
bool hasState(const std::string &window, const std::string &state);
// The root's children that hold the given client windows, as the X server
// stacks them: -1 for a window not found, otherwise its place counted from
// the bottom. Read with XQueryTree, the server's own order.
std::vector<long> stackingPlaces(const std::vector<std::string> &windows);

// Where the window manager put `window`'s frame, as xdotool reads it;
// (-100000, -100000) when it cannot be read.
struct WindowPosition {
    long x = -100000, y = -100000;
    bool operator==(const WindowPosition &) const = default;
};
WindowPosition windowPosition(const std::string &window);
std::ostream &operator<<(std::ostream &out, const WindowPosition &place);

// CPU time of every thread of a process, in milliseconds.
double processCpuMilliseconds(pid_t pid);
