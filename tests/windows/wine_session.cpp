/*
 * Builds a throwaway Wine prefix, starts Windows programs in it, and watches and drives their
 * windows through xdotool, xprop and Xlib. start() fills the file-level paths and changes this
 * process's own environment, which the shell commands and WineProcess then inherit, so it must run
 * before the rest. Each WineProcess sends its output to numbered files in the log folder, and
 * these are read back on demand. Window ids travel as the decimal text xdotool prints. stop() ends
 * the Wine processes first and then deletes the folders.
 */
#include "tests/windows/wine_session.hpp"

#include "tests/support/program.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program; WineProcess copies the list for its child.
extern char **environ;
namespace fs = std::filesystem;

namespace winesuite {
namespace {

// Empty means that there is no session to clean up, which is what stop() tests.
fs::path sessionRoot;   // /tmp/scrivlet-wine.XXXXXX
fs::path prefixFolder;  // its prefix/
fs::path logFolder;     // its logs/
fs::path recordFolder;  // its browser/
fs::path otherDevice;   // D:, on another file system than the Recycle Bin
int processCount = 0;

// A variable that is unset or empty falls back to the folder compiled in.
fs::path windowsBuild()
{
    const char *folder = std::getenv("SCRIVLET_WINDOWS_BUILD");
    return fs::path(folder && *folder ? folder : SCRIVLET_WINDOWS_BUILD_DIR);
}

// For steps that must succeed: a non-zero status throws, with the error text merged into the
// output. The redirection is appended at the end, so pass a single command rather than a pipeline.
void run(const std::string &command)
{
    int status = 0;
    const std::string output = shell(command + " 2>&1", &status);
    if (status != 0) throw std::runtime_error("'" + command + "' failed: " + output);
}

std::string withoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

}  // namespace

void WineSession::start()
{
    const fs::path build = windowsBuild();
    const fs::path program = build / "Scrivlet" / "Scrivlet.exe";
    const fs::path tests = build / "tests" / "windows" / "scrivlet_windows_tests.exe";
    // Checked before anything is created, so a missing build leaves nothing behind.
    for (const fs::path &needed : {program, tests})
        if (!fs::is_regular_file(needed))
            throw std::runtime_error(needed.string() + " is missing: build the Windows program first "
                                     "(scripts/build-windows.sh)");

    // mkdtemp() writes the final name over the X's, so this has to be a writable array.
    char root[] = "/tmp/scrivlet-wine.XXXXXX";
    if (!mkdtemp(root)) throw std::runtime_error("cannot make a folder for the Wine prefix");
    // Set as soon as the folder exists, so that stop() can remove it even when a later step
    // throws.
    sessionRoot = root;
    prefixFolder = sessionRoot / "prefix";
    logFolder = sessionRoot / "logs";
    recordFolder = sessionRoot / "browser";
    const fs::path bin = sessionRoot / "bin";
    for (const fs::path &folder : {logFolder, recordFolder, bin}) fs::create_directories(folder);

    // Every program started from here on, Wine's included, sees these.
    setenv("WINEPREFIX", prefixFolder.c_str(), 1);
    setenv("WINEARCH", "win64", 1);
    // Silences Wine's own debug messages, which would otherwise land in errors(), where tests
    // expect an empty string.
    setenv("WINEDEBUG", "-all", 1);
    // Wine's Recycle Bin is the desktop's trash: this session's own.
    setenv("XDG_DATA_HOME", (sessionRoot / "data").c_str(), 1);
    // Empty overrides keep Wine from offering to install Mono and Gecko.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    // Wine hands web addresses to xdg-open; this one only writes down what
    // it was given, one file per call, its words NUL-terminated.
    {
        // The block closes the script before anything can run it; Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream script(bin / "xdg-open");
        // $$ is the script's process id and names the record. Writing to .part and renaming means
        // that a file without that ending is complete, so readers skip .part files.
        script << "#!/bin/sh\n"
                  "out=" << shellQuote(recordFolder.string()) << "/$$\n"
                  "printf '%s\\0' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The session's bin folder goes first, so that its xdg-open is found before the system's.
    const char *path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

    run("wineboot --init");
    // Waits until the Wine server has ended and the new prefix is settled on disk, before its
    // drive links are changed.
    run("wineserver -w");
    fs::remove(prefixFolder / "dosdevices" / "z:");
    // D: lies on another file system than Wine's Recycle Bin (the desktop's
    // trash under XDG_DATA_HOME), which therefore does not take its files.
    char shared[] = "/dev/shm/scrivlet-wine-d.XXXXXX";
    if (!mkdtemp(shared)) throw std::runtime_error("cannot make a folder for drive D:");
    otherDevice = shared;
    // Creating a link fails where the name is taken, while removing an absent one is no error, so
    // this works with or without a d: from Wine.
    fs::remove(prefixFolder / "dosdevices" / "d:");
    fs::create_directory_symlink(otherDevice, prefixFolder / "dosdevices" / "d:");

    fs::copy(build / "Scrivlet", programFolder(), fs::copy_options::recursive);
    // Placed beside Scrivlet.exe because WineProcess starts programs from that folder, so the bare
    // file name is enough.
    fs::copy_file(tests, programFolder() / tests.filename());
    fs::create_directories(installerFolder());
    // Whatever comes before "-setup.exe", the installer gets one fixed name. With none the folder
    // stays empty; a second one would make copy_file throw, as the target exists.
    for (const auto &entry : fs::directory_iterator(build))
        if (entry.path().filename().string().ends_with("-setup.exe"))
            fs::copy_file(entry.path(), installerFolder() / "Scrivlet-setup.exe");
    fs::create_directories(fixtures());
    writePictureFixtures(fixtures());
}

// Does nothing without a session, so a repeated call is harmless. Errors while deleting are
// ignored.
void WineSession::stop()
{
    if (sessionRoot.empty()) return;
    shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
    std::error_code ignored;
    fs::remove_all(sessionRoot, ignored);
    sessionRoot.clear();
    // Removed separately: deleting the prefix takes away the d: link, not the folder it points to.
    if (!otherDevice.empty()) fs::remove_all(otherDevice, ignored);
    otherDevice.clear();
}

// The server is picked by the WINEPREFIX that start() set. The exit status is ignored, since there
// may be no server to end.
void WineSession::endWindowsProcesses()
{
    shell("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
}

const fs::path &WineSession::prefix() { return prefixFolder; }
fs::path WineSession::programFolder() { return prefixFolder / "drive_c" / "Scrivlet"; }
fs::path WineSession::fixtures() { return prefixFolder / "drive_c" / "fixtures"; }
fs::path WineSession::installerFolder() { return prefixFolder / "drive_c" / "installer"; }
const fs::path &WineSession::browserRecords() { return recordFolder; }

// ---- Windows processes --------------------------------------------------------

WineProcess::WineProcess(const std::string &program, std::vector<std::string> args,
                         std::vector<std::string> environment)
{
    // Numbers the log files across the run, so the first process writes 1.out and 1.err and no
    // later one overwrites them.
    const std::string name = std::to_string(++processCount);
    outputFile_ = logFolder / (name + ".out");
    errorFile_ = logFolder / (name + ".err");

    std::vector<std::string> words{"wine", program};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must stay unchanged until the spawn;
    // envp relies on envStrings in the same way.
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char **entry = environ; *entry; ++entry) envStrings.emplace_back(*entry);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char *> envp;
    for (std::string &entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string folder = WineSession::programFolder().string();
    // Makes relative program and note paths count from the program folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Returns the error number instead of setting errno. If the constructor throws, no destructor
    // runs, so the actions are destroyed before the check.
    const int error = posix_spawnp(&pid_, "wine", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start wine " + program);
}

// The wait after the kill also reaps the child. The signal goes to this one process;
// endWindowsProcesses() ends the rest of the prefix.
WineProcess::~WineProcess()
{
    if (running()) {
        kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
}

// Asks without blocking, and stores the exit code when the child has ended. After that waitpid()
// must not be called again, because the id is already reaped and may be reused.
bool WineProcess::running()
{
    if (exitCode_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Death by a signal is told as shells do: SIGKILL, number 9, gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

// Polls running(), which fills exitCode_. On timeout the result is nullopt and the process goes
// on.
std::optional<int> WineProcess::wait(std::chrono::milliseconds timeout)
{
    waitUntil([this] { return !running(); }, timeout);
    return exitCode_;
}

// Reads the file afresh at each call, so it can be polled while the program is still writing.
std::string WineProcess::output() const { return withoutCarriageReturns(readBytes(outputFile_)); }
std::string WineProcess::errors() const { return withoutCarriageReturns(readBytes(errorFile_)); }

std::optional<int> runWindowsProgram(const std::string &program, const std::vector<std::string> &args,
                                     std::string &output, std::chrono::milliseconds timeout,
                                     std::vector<std::string> environment)
{
    WineProcess process(program, args, std::move(environment));
    const std::optional<int> code = process.wait(timeout);
    // Standard output comes first, then errors, whatever order they were written in. After a
    // timeout this is what was written so far, and the destructor then kills the process.
    output = process.output() + process.errors();
    return code;
}

// ---- the display ---------------------------------------------------------------

std::string windowOf(pid_t pid, const std::string &titlePattern, std::chrono::milliseconds timeout)
{
    std::string id;
    waitUntil(
        [&] {
            // --all demands that process id and title both match; xdotool would otherwise accept
            // either. Of several matches the first is taken.
            id = shell("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name " +
                       shellQuote(titlePattern) + " 2>/dev/null | head -n1");
            return !id.empty();
        },
        timeout);
    return id;
}

// A single look without waiting; callers that expect a window to appear or go poll it.
std::vector<std::string> windowsNamed(const std::string &titlePattern)
{
    std::vector<std::string> ids;
    std::stringstream lines(shell("xdotool search --onlyvisible --name " + shellQuote(titlePattern) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

std::optional<unsigned long> pixelOf(const std::string &window, int x, int y)
{
    // Opened once and kept for later calls. A failed open is kept too, so every later call gives
    // nullopt.
    static Display *display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    // Xlib's default handler ends the whole program on an error such as a window that has just
    // closed. This one swallows it, and the null image reports the failure.
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XImage *image = XGetImage(display, std::stoul(window), x, y, 1, 1, AllPlanes, ZPixmap);
    // Brings in outstanding errors while the quiet handler is still in place.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image) return std::nullopt;
    // Drops bits above the 24 of colour, so 0xFFE6B905 compares equal to 0xE6B905.
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// Reads NAME=value lines, so "WIDTH=310" sets width to 310; other names are passed over. If
// xdotool prints nothing, all four values stay 0.
Geometry geometryOf(const std::string &window)
{
    Geometry geometry;
    std::stringstream lines(shell("xdotool getwindowgeometry --shell " + window));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

bool activate(const std::string &window)
{
    // Active for the window manager, then holding the keyboard: keys sent
    // before that would go elsewhere.
    shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
    // The outcome of the command above is not looked at; the focus query alone decides.
    return waitUntil([&] { return shell("xdotool getwindowfocus 2>/dev/null") == window; }, std::chrono::seconds(10));
}

// Coordinates count from the window's top-left corner, but the click goes to whatever window lies
// on top at that point.
void clickAt(const std::string &window, int x, int y)
{
    shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " click 1 2>/dev/null");
}

// The -- lets text that begins with a dash be typed instead of read as an option. The keys go to
// whichever window has the focus.
void typeText(const std::string &text) { shell("xdotool type --delay 30 -- " + shellQuote(text)); }

// Left unquoted so that the shell splits "End Return" into two keys; pass plain key names.
void pressKeys(const std::string &keys) { shell("xdotool key --delay 60 " + keys); }

std::string netWmState(const std::string &window) { return shell("xprop -id " + window + " _NET_WM_STATE"); }

WindowsStack windowsStack()
{
    std::string output;
    // A timeout gives nullopt, which also differs from 0, so it throws as well.
    if (runWindowsProgram("scrivlet_windows_tests.exe", {"--stacking"}, output, std::chrono::seconds(30)) != 0)
        throw std::runtime_error("the stacking probe failed: " + output);
    WindowsStack stack;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // "front: " is 7 characters long. In "1 0 Untitled - Notepad" the digits mean topmost and
        // not maximised, and the title starts at index 4; it may be empty. Lines of other shapes
        // are skipped.
        if (line.starts_with("front: "))
            stack.front = line.substr(7);
        else if (line.size() >= 4 && line[1] == ' ' && line[3] == ' ')
            stack.windows.push_back({line[0] == '1', line[2] == '1', line.substr(4)});
    }
    return stack;
}

}  // namespace winesuite
