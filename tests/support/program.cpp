#include "tests/support/program.hpp"

#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"
#include "tests/support/desktop.hpp"
#include "tests/support/fixture.hpp"

#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;
namespace fs = std::filesystem;

std::string shellQuote(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string shell(const std::string &command, int *exitCode)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buffer{};
    size_t count;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), count);
    int status = pclose(pipe);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

fs::path copyProgramDirectory()
{
    std::random_device seed;
    fs::path dir = fs::temp_directory_path() / ("scrivlet-run-" + std::to_string(seed()));
    fs::copy(SCRIVLET_PROGRAM_DIR, dir, fs::copy_options::recursive);
    return dir;
}

Program::Program(std::vector<std::string> args, std::vector<std::string> environment,
                 std::optional<fs::path> directory)
{
    if (directory) {
        dir_ = *directory;
    } else {
        dir_ = copyProgramDirectory();
        ownsDir_ = true;
    }
    std::vector<std::string> command{(dir_ / "scrivlet").string()};
    command.insert(command.end(), args.begin(), args.end());
    start(std::move(command), environment);
}

Program::Program(const std::vector<std::string> &command, const fs::path &workingDirectory,
                 std::vector<std::string> environment)
    : dir_(workingDirectory)
{
    start(command, environment);
}

void Program::start(std::vector<std::string> argvStrings, const std::vector<std::string> &environment)
{
    std::vector<char *> argv;
    for (auto &arg : argvStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char **entry = environ; *entry; ++entry) {
        std::string current(*entry);
        std::string name = current.substr(0, current.find('='));
        bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string &e) {
            return e.substr(0, e.find('=')) == name;
        });
        if (!replaced) envStrings.push_back(current);
    }
    // Notes bound to files write autostart entries: into a folder of the
    // run's own (made by the program, so also when it runs as another
    // user), never the user's, unless the test names the folder.
    std::vector<std::string> added = environment;
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string &e) { return e.rfind("XDG_CONFIG_HOME", 0) == 0; })) {
        envStrings.erase(std::remove_if(envStrings.begin(), envStrings.end(),
                                        [](const std::string &e) { return e.rfind("XDG_CONFIG_HOME=", 0) == 0; }),
                         envStrings.end());
        config_ = fs::temp_directory_path() / ("scrivlet-config-" + std::to_string(std::random_device{}()));
        added.push_back("XDG_CONFIG_HOME=" + config_.string());
    }
    // "NAME" alone (no "=") removes the variable.
    for (const std::string &entry : added)
        if (entry.find('=') != std::string::npos) envStrings.push_back(entry);
    std::vector<char *> envp;
    for (auto &entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / ".stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / ".stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argvStrings[0]);
}

Program::~Program()
{
    if (running()) {
        kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
    std::error_code ignored;
    if (ownsDir_) fs::remove_all(dir_, ignored);
    if (!config_.empty()) fs::remove_all(config_, ignored);
}

bool Program::running()
{
    if (exitCode_ || pid_ <= 0) return false;
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> Program::wait(std::chrono::milliseconds timeout)
{
    waitUntil([this] { return !running(); }, timeout);
    return exitCode_;
}

std::string Program::window(std::chrono::milliseconds timeout)
{
    std::string id;
    waitUntil(
        [&] {
            id = shell("xdotool search --all --onlyvisible --pid " + std::to_string(pid_) +
                       " --name '^Scrivlet$' 2>/dev/null | head -n1");
            return !id.empty();
        },
        timeout);
    if (id.empty()) return id;
    // The window maps before its widgets are built; input sent before the
    // text area and the bars exist would be lost. Ready is when the window
    // holds its 18 widget windows (title bar, text area, formatting bar and
    // their buttons).
    waitUntil(
        [&] {
            const std::string count = shell("xwininfo -tree -id " + id + " 2>/dev/null | grep -cE '^ +0x'");
            return !running() || std::atoi(count.c_str()) >= 18;
        },
        std::chrono::seconds(10));
    return id;
}

std::string readBytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeBytes(const fs::path &file, const std::string &bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Program::errors() const { return readBytes(dir_ / ".stderr"); }
std::string Program::output() const { return readBytes(dir_ / ".stdout"); }

std::string shownMessage() { return shell("xdotool search --onlyvisible --name '^ $' 2>/dev/null"); }

bool dismissMessage(Program &)
{
    std::string message;
    if (!waitUntil([&] { return !(message = shownMessage()).empty(); })) return false;
    // Notes started side by side may show a box each: the first one found.
    shell("xdotool windowactivate --sync " + message.substr(0, message.find('\n')) + " 2>/dev/null");
    shell("xdotool key Return");
    return waitUntil([&] { return shownMessage().empty(); });
}

void focusTextArea(const std::string &window)
{
    // A window manager may pass over an activation request (the EWMH lets
    // it), and openbox now and then does while it settles the focus after
    // a window went: keys typed then go nowhere. The note is asked for
    // again until it is the active window.
    const unsigned long id = std::stoul(window, nullptr, 0);
    for (int attempt = 0; attempt < 5 && activeWindow() != id; ++attempt) {
        shell("xdotool windowactivate " + window + " 2>/dev/null");
        if (waitUntil([&] { return activeWindow() == id; }, std::chrono::seconds(2))) break;
    }
    shell("xdotool mousemove --window " + window + " --sync 150 120 click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the click's focus change settle
}

std::string shownText(const std::string &window)
{
    focusTextArea(window);
    shell("xdotool key ctrl+a");
    const std::string text = shell("xclip -o -selection primary 2>/dev/null");
    shell("xdotool key ctrl+End");
    return text;
}

std::string openForTyping(Program &program)
{
    const std::string window = program.window();
    if (window.empty() || !dismissMessage(program)) return {};
    focusTextArea(window);
    shell("xdotool key ctrl+End");
    return window;
}

// Runs "Clear Cache" from the menu: F10 posts the menu, whose entries are of
// one height and its two separators of half that, so "More..." is centred
// eight entries down; its submenu holds "Notes List", "Clear Cache" and
// "Find a Note…", of one height each.
bool clearCacheFromMenu(const std::string &window)
{
    focusTextArea(window);
    shell("xdotool key F10");
    const std::string menus = "xdotool search --onlyvisible --class Menu 2>/dev/null";
    std::string menu;
    if (!waitUntil([&] { return !(menu = shell(menus + " | head -n1")).empty(); })) return false;
    std::smatch size;
    std::string geometry = shell("xdotool getwindowgeometry " + menu);
    if (!std::regex_search(geometry, size, std::regex(R"(Geometry: (\d+)x(\d+))"))) return false;
    const int entry = std::stoi(size[2]) / 13;
    shell("xdotool mousemove --window " + menu + " --sync 60 " + std::to_string(8 * entry) + " click 1");
    std::string submenu;
    if (!waitUntil([&] {
            std::istringstream ids(shell(menus));
            for (std::string id; ids >> id;)
                if (id != menu) submenu = id;
            return !submenu.empty();
        }))
        return false;
    geometry = shell("xdotool getwindowgeometry " + submenu);
    if (!std::regex_search(geometry, size, std::regex(R"(Geometry: (\d+)x(\d+))"))) return false;
    // Clear Cache is the second of More's three entries: the middle of the menu.
    shell("xdotool mousemove --window " + submenu + " --sync 40 " + std::to_string(std::stoi(size[2]) / 2) +
          " click 1");
    return true;
}

namespace {

// The offset of a widget's centre from the note window's corner.
std::pair<long long, long long> offsetInWindow(const char *widget)
{
    static std::map<std::string, std::pair<long long, long long>> measured;
    if (!measured.count(widget)) {
        measureNoteWindow([&] {
            auto get = [](const char *what, const char *path) { return tk::call({"winfo", what, path}).toInt(); };
            measured[widget] = {get("rootx", widget) - get("rootx", widgets::window) + get("width", widget) / 2,
                                get("rooty", widget) - get("rooty", widgets::window) + get("height", widget) / 2};
        });
    }
    return measured.at(widget);
}

}  // namespace

void measureNoteWindow(const std::function<void()> &measure)
{
    ScratchProgramDir dir;
    buildTestWindow();
    tk::evalConstant("update");
    measure();
    Tcl_DeleteInterp(tk::interp());
    tk::setInterp(nullptr);
}

void clickIn(const std::string &window, const char *widget)
{
    const auto [x, y] = offsetInWindow(widget);
    shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
    shell("xdotool mousemove --window " + window + " --sync " + std::to_string(x) + " " + std::to_string(y) +
          " click 1");
}
