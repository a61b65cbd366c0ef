/*
 * Runs a throwaway X server with an optional window manager, opens plain windows on it, and reads
 * back what the server and manager did with them. PrivateDesktop sets DISPLAY before anything else
 * starts, so children of spawnQuiet and commands run through shell reach the new display by
 * inheritance. Processes are started by spawnQuiet and finished by end, which share the pid
 * convention that -1 means nothing to end. The query functions mostly parse xprop or xdotool
 * output and give a fallback value when the expected text is absent.
 */
#include "tests/support/desktop.hpp"

#include "tests/support/program.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

extern char **environ;
namespace fs = std::filesystem;

namespace {


// Ends the process (or its whole group), and kills what has not ended 3 s
// later: fluxbox can hang in its own handler of SIGTERM.
void end(pid_t &pid, int signal, bool group = false)
{
    // Zero or a negative pid would make kill address a whole set of processes; the check also
    // makes a second call do nothing, since the pid is set to -1 below.
    if (pid <= 0) return;
    const pid_t target = group ? -pid : pid;
    kill(target, signal);
    // Not reaped yet, so that the id still names this process (and group).
    waitUntil(
        [&] {
            // WNOWAIT leaves the ended child unreaped. With WNOHANG, waitid also returns 0 when
            // nothing has ended, so the zeroed si_pid is what tells the two cases apart.
            siginfo_t info{};
            return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        },
        std::chrono::seconds(3));
    kill(target, SIGKILL);  // what has not ended, or is left of the group
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool managerAnnounced()
{
    // The root property alone may be left over from a manager that has died. The window it names
    // must still exist and carry the property too, so a stale id fails the second query.
    const std::string root = shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    const auto at = root.find("window id # ");
    if (at == std::string::npos) return false;
    const std::string check = root.substr(at + 12);
    return shell("xprop -id " + check + " _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
           std::string::npos;
}

}  // namespace

// With `ownGroup` the process leads a process group of its own, so that
// the helpers it starts (a session bus, a settings daemon) end with it.
pid_t spawnQuiet(std::vector<std::string> argv, const std::vector<std::string> &environment, int displayFd,
                 bool ownGroup)
{
    std::vector<char *> args;
    // The pointers lead into this function's own copy of argv, which stays unchanged until the
    // spawn below.
    for (auto &word : argv) args.push_back(word.data());
    args.push_back(nullptr);
    // Entries of `environment` replace inherited ones of the same name.
    auto overridden = [&](const std::string &entry) {
        // The "=" is kept in the name so that only whole names match: "HOME=/root" gives "HOME=",
        // which is not the start of "HOMEPAGE=x" nor of "XDG_CONFIG_HOME=y".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(environment.begin(), environment.end(),
                           [&](const std::string &e) { return e.rfind(name, 0) == 0; });
    };
    std::vector<std::string> envStrings;
    for (char **entry = environ; *entry; ++entry)
        if (!overridden(*entry)) envStrings.emplace_back(*entry);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    // Pointers are taken only once envStrings is complete, as a growing vector would move its
    // strings.
    std::vector<char *> envp;
    for (auto &entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The copy made by dup2 stays open across exec, so the program finds the pipe at the number
    // its command line names.
    if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, 5);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid, which is what lets end
        // address it as -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // The error comes back as the return value, not through errno, so both structures can be
    // released before it is looked at.
    int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

const std::vector<WindowManager> &commonWindowManagers()
{
    static const std::vector<WindowManager> managers = {
        {"openbox", {"openbox", "--sm-disable"}},
        // xfwm4 reads its settings over a session bus of its own.
        {"xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off"}},
        {"metacity", {"metacity", "--sm-disable", "--compositor=none"}},
        {"fluxbox", {"fluxbox"}},
        {"icewm", {"icewm"}},
    };
    return managers;
}

PrivateDesktop::PrivateDesktop(const WindowManager &manager, const std::string &screen)
{
    std::random_device seed;
    home_ = fs::temp_directory_path() / ("scrivlet-desktop-" + std::to_string(seed()));
    fs::create_directories(home_);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    serverPid_ = spawnQuiet({"Xvfb", "-displayfd", "5", "-screen", "0", screen, "-nolisten", "tcp"}, {}, fds[1]);
    // The parent must drop its write end: otherwise a server that dies without writing would leave
    // the read below waiting forever instead of meeting end of file.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // An empty number means the server closed the pipe without naming a display. A constructor
    // that throws gets no destructor call, so the server is ended here. Normally "99" and a
    // newline give ":99".
    if (number.empty()) {
        end(serverPid_, SIGTERM);
        throw std::runtime_error("Xvfb reported no display");
    }
    display_ = ":" + number;
    const char *current = std::getenv("DISPLAY");
    previousDisplay_ = current ? current : "";
    setenv("DISPLAY", display_.c_str(), 1);
    // With no manager, managerPid_ stays -1 and stop passes over it.
    if (manager.command.empty()) return;
    // The window manager keeps its settings in a scratch home of its own,
    // and starts no accessibility bus.
    const std::string home = home_.string();
    // On a busy machine a window manager now and then never announces
    // itself; it is given a second start before the desktop counts as
    // broken.
    for (int attempt = 1;; ++attempt) {
        // The manager leads its own group because the command may be a wrapper, as with
        // dbus-run-session, whose children must end too.
        managerPid_ = spawnQuiet(manager.command,
                                 {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                  "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
                                  "NO_AT_BRIDGE=1"},
                                 -1, true);
        if (waitUntil(managerAnnounced, std::chrono::seconds(20))) return;
        // Whether it is still trying or has given up, for the report.
        siginfo_t info{};
        // Asked with WNOWAIT so that end can still wait for the same pid afterwards. The status is
        // an exit code, or a signal number if a signal ended it.
        const bool ended = waitid(P_PID, managerPid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == managerPid_;
        const std::string how = ended ? "ended with status " + std::to_string(info.si_status) : "still running";
        const bool serverAnswers = shell("xdpyinfo >/dev/null 2>&1 && echo yes") == "yes";
        // Sets managerPid_ back to -1, so the next attempt, or stop after the second, starts with
        // no manager to end.
        end(managerPid_, SIGTERM, true);
        if (attempt == 2) {
            stop();
            throw std::runtime_error(manager.name + " did not start on " + display_ + " (" + how + "; the X server " +
                                     (serverAnswers ? "answers" : "does not answer") + ")");
        }
    }
}

PrivateDesktop::~PrivateDesktop() { stop(); }

void PrivateDesktop::stop()
{
    // The manager goes first, while its server still runs, and the scratch home is removed after
    // both have ended and can no longer write there.
    end(managerPid_, SIGTERM, true);
    end(serverPid_, SIGTERM);
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

HelperProcess::HelperProcess(std::vector<std::string> argv, std::vector<std::string> environment)
    : pid_(spawnQuiet(std::move(argv), environment))
{
}

HelperProcess::~HelperProcess() { stop(SIGTERM); }

void HelperProcess::stop(int signal) { end(pid_, signal); }

namespace {

std::string windowOfInstance(const std::string &instance)
{
    std::string id;
    waitUntil([&] {
        // The anchors keep one instance from matching another that begins alike: a search for a
        // name ending in "x1" must not find "x12". The id stays empty if the wait runs out.
        id = shell("xdotool search --onlyvisible --classname " + shellQuote("^" + instance + "$") +
                   " 2>/dev/null | head -n1");
        return !id.empty();
    });
    return id;
}

int plainWindowCount = 0;

}  // namespace

// The script of the plain windows; title and geometry come as arguments.
// It is written once per test process and removed when the process ends.
fs::path plainWindowScript()
{
    struct ScriptFile {
        fs::path file = fs::temp_directory_path() / ("scrivlet-plain-" + std::to_string(getpid()) + ".tcl");
        ScriptFile()
        {
            // The stream is a temporary, closed at the end of this statement, so the script is
            // complete on disk before wish is started with it. Its first line drops a leading "--"
            // if wish hands it on.
            std::ofstream(file) << "if {[lindex $argv 0] eq \"--\"} {set argv [lrange $argv 1 end]}\n"
                                   "lassign $argv title x y width height\n"
                                   "wm title . $title\n"
                                   "wm geometry . ${width}x${height}+$x+$y\n"
                                   ". configure -background grey60\n";
        }
        ~ScriptFile()
        {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    };
    static const ScriptFile script;
    return script.file;
}

// Members are initialised in their declared order, which matters here: the process needs the
// instance name, and the search for the id needs the process running. Process id and counter
// together make the name unique, such as "scrivletplain4711x2" for the second window of process
// 4711.
PlainWindow::PlainWindow(const std::string &title, int x, int y, int width, int height)
    : instance("scrivletplain" + std::to_string(getpid()) + "x" + std::to_string(++plainWindowCount)),
      process({"wish", plainWindowScript().string(), "-name", instance, "--", title, std::to_string(x),
               std::to_string(y), std::to_string(width), std::to_string(height)}),
      id(windowOfInstance(instance))
{
}

// Base 0 accepts both notations: "0x1a" and "26" each give 26. An empty id throws.
unsigned long windowNumber(const std::string &id) { return std::stoul(id, nullptr, 0); }

void clickWindow(const std::string &window, int x, int y)
{
    // The move is waited for, so that the click lands at the new place.
    shell("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " click 1 2>/dev/null");
}

unsigned long activeWindow()
{
    const std::string line = shell("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null");
    const auto hash = line.find("# ");
    if (hash == std::string::npos) return 0;
    try {
        // Parsing starts after "# " and stops at the first character that is not hexadecimal, so
        // only the first id counts; "0x0" gives 0, the same as no active window.
        return std::stoul(line.substr(hash + 2), nullptr, 16);
    } catch (const std::exception &) {
        return 0;
    }
}

bool hasState(const std::string &window, const std::string &state)
{
    const std::string line = shell("xprop -id " + window + " _NET_WM_STATE 2>/dev/null");
    const auto at = line.find(state);
    if (at == std::string::npos) return false;
    // The name must end where the match ends. Asking for "_NET_WM_STATE_MAXIMIZED" when
    // "_NET_WM_STATE_MAXIMIZED_VERT" is listed meets "_" and gives false; the end of the output
    // counts as a comma.
    const char next = at + state.size() < line.size() ? line[at + state.size()] : ',';
    return next == ',' || next == '\n';
}

std::vector<long> stackingPlaces(const std::vector<std::string> &windows)
{
    std::vector<long> places(windows.size(), -1);
    Display *display = XOpenDisplay(nullptr);
    if (!display) return places;
    const Window root = DefaultRootWindow(display);
    Window rootOut = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    // One listing of the root's children serves all the windows, so their places can be compared
    // with each other.
    if (XQueryTree(display, root, &rootOut, &parent, &children, &count)) {
        for (size_t i = 0; i < windows.size(); ++i) {
            // Up from the client to the root's child that holds it.
            Window window = windowNumber(windows[i]);
            bool found = true;
            for (;;) {
                Window *inner = nullptr;
                unsigned int innerCount = 0;
                if (!XQueryTree(display, window, &rootOut, &parent, &inner, &innerCount)) {
                    found = false;
                    break;
                }
                if (inner) XFree(inner);
                // A framed client has its frame as parent, so the walk climbs until the parent is
                // the root; an unframed one stops at once. For children {a, f, b}, a client inside
                // f gets place 1.
                if (parent == root || parent == None) break;
                window = parent;
            }
            if (!found) continue;
            for (unsigned int j = 0; j < count; ++j)
                if (children[j] == window) places[i] = j;  // bottom first
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return places;
}

WindowPosition windowPosition(const std::string &window)
{
    const std::string geometry = shell("xdotool getwindowgeometry " + window + " 2>/dev/null");
    WindowPosition place;
    const auto at = geometry.find("Position: ");
    // Reads "Position: 120,80" as x 120 and y 80; without that text the out-of-range defaults
    // remain.
    if (at != std::string::npos) std::sscanf(geometry.c_str() + at, "Position: %ld,%ld", &place.x, &place.y);
    return place;
}

std::ostream &operator<<(std::ostream &out, const WindowPosition &place)
{
    return out << "(" << place.x << ", " << place.y << ")";
}

double processCpuMilliseconds(pid_t pid)
{
    double nanoseconds = 0;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    // The error_code form makes a process that has already gone give 0 instead of throwing. The
    // sum covers the threads listed at this moment.
    for (const auto &task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        // The first field of schedstat is time on the CPU in nanoseconds: 2500000 becomes 2.5 ms.
        if (in >> onCpu) nanoseconds += onCpu;
    }
    return nanoseconds / 1e6;
}
