// The note in Wayland sessions: real headless compositors (sway, mutter,
// kwin_wayland), each with XWayland, the note as an X client, and a native
// Wayland window (foot, or GTK's widget gallery) that takes the focus. While the native window has
// the focus the note must not hold always-on-top or come up over it; once
// the note is activated it has the focus and, where the compositor shows
// its stacking, is in front. Under kwin_wayland a script the note loads
// into KWin tells it the active window; the test reads KWin's stacking
// through a script of its own.
//
// sway refuses to run as root: when the tests run as root, the compositor
// and its native client run as nobody, and the XWayland server it starts is
// told to let root's clients in (xhost). kwin_wayland carries a file
// capability that a container may refuse to exec; a plain copy, named
// kwin_wayland as its toolkit plugin requires, runs instead.
#include "tests/support/desktop.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Serves as both user and group id for setpriv and chown, so nothing here depends on how a system
// names the matching group.
constexpr uid_t nobody = 65534;

// sway refuses to run as root.
bool swayAsNobody() { return geteuid() == 0; }

// The command is appended as raw shell text, so a caller quotes its own arguments. An empty
// command gives a bare prefix ending in "-- ", which startNativeWindow puts in front of its own
// command. --clear-groups drops root's supplementary groups, which a change of user and group id
// alone would leave in place.
std::string asNobody(const std::string &command)
{
    return "setpriv --reuid=" + std::to_string(nobody) + " --regid=" + std::to_string(nobody) +
           " --clear-groups -- " + command;
}

// `command -v` prints where it found the program and prints nothing otherwise, so empty output
// means it is not installed.
bool onPath(const std::string &program) { return !shell("command -v " + program).empty(); }

// One compositor with XWayland, started in a private runtime folder; the
// test process's DISPLAY points at its XWayland while it lives.
class WaylandSession {
public:
    // `start` is a shell command line that starts the compositor and has it
    // run `sh $XDG_RUNTIME_DIR/report.sh` (which writes the session's
    // environment) once it is up; it runs in the runtime folder. `asNobody`:
    // `start` runs the compositor as nobody.
    WaylandSession(const std::string &start, bool compositorAsNobody) : asNobody_(compositorAsNobody)
    {
        // The random suffix keeps folders apart: one test process creates a session per test, and
        // several test processes may run at once.
        std::random_device seed;
        dir_ = fs::temp_directory_path() / ("scrivlet-wayland-" + std::to_string(seed()));
        fs::create_directories(dir_);
        // The runtime folder has to be private to its user. Programs that follow the XDG rules
        // expect mode 0700 and may complain about or refuse anything wider.
        chmod(dir_.c_str(), 0700);
        if (asNobody_ && chown(dir_.c_str(), nobody, nobody) != 0) return;
        const std::string runtime = dir_.string();
        // The environment goes to env.tmp first and is then renamed. A rename within one folder is
        // atomic, so the wait for `env` below cannot catch a half-written file.
        std::ofstream(dir_ / "report.sh") << "env > \"$XDG_RUNTIME_DIR/env.tmp\" && mv \"$XDG_RUNTIME_DIR/env.tmp\" "
                                             "\"$XDG_RUNTIME_DIR/env\"\n";
        // When the compositor runs as nobody, its shell has to read this file although root wrote
        // it, whatever the umask was.
        chmod((dir_ / "report.sh").c_str(), 0644);
        // Unsetting both display variables keeps the compositor from nesting itself in the desktop
        // the tests run on, and the private HOME keeps the user's own settings out. `exec`
        // replaces the shell, so pid_ is the compositor or its launcher and the destructor can
        // watch it exit. `start` is pasted in unquoted because it is a shell command line.
        const std::string script = "cd " + shellQuote(runtime) + " && export XDG_RUNTIME_DIR=" + shellQuote(runtime) +
                                   " HOME=" + shellQuote(runtime) + " && unset DISPLAY WAYLAND_DISPLAY && exec " + start + " > " +
                                   shellQuote(runtime + "/log") + " 2>&1";
        pid_ = spawnQuiet({"sh", "-c", script}, {}, -1, true);
        // The result is not checked here. If the time runs out there is no file to read,
        // environment_ stays empty, and the check for both displays below ends the constructor
        // with started_ still false.
        waitUntil([&] { return fs::exists(dir_ / "env"); }, std::chrono::seconds(40));
        std::ifstream in(dir_ / "env");
        for (std::string line; std::getline(in, line);) {
            // Split at the first '=' only, since values may contain more of them:
            // "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/x" gives the value "unix:path=/tmp/x".
            // Lines without '=', such as the rest of a value that spans lines, are dropped.
            const auto equals = line.find('=');
            if (equals != std::string::npos) environment_[line.substr(0, equals)] = line.substr(equals + 1);
        }
        // Both servers are needed: the note connects as an X client, the window it competes with
        // as a Wayland one.
        if (value("DISPLAY").empty() || value("WAYLAND_DISPLAY").empty()) return;
        const char *current = std::getenv("DISPLAY");
        previousDisplay_ = current ? current : "";
        // Set for the whole test process because the xprop, xdotool and xwininfo commands run
        // through shell() inherit it. Two sessions alive at once would therefore overwrite each
        // other's display.
        setenv("DISPLAY", value("DISPLAY").c_str(), 1);
        // mutter's XWayland wants the cookie it wrote.
        const char *authority = std::getenv("XAUTHORITY");
        previousAuthority_ = authority ? authority : "";
        if (!value("XAUTHORITY").empty()) setenv("XAUTHORITY", value("XAUTHORITY").c_str(), 1);
        // Root's clients are let into the XWayland of a compositor run as nobody.
        if (asNobody_)
            waitUntil([&] {
                // xhost must itself be a client the server accepts, so it runs as nobody, the user
                // that owns this XWayland. It is repeated until it exits with 0, which also covers
                // a server that does not answer yet.
                int code = -1;
                shell(asNobody("xhost +si:localuser:root") + " >/dev/null 2>&1", &code);
                return code == 0;
            });
        // A window manager sets this property on the root window once it manages X windows.
        // Waiting for it, and not just for the X server, matters because the tests read window
        // states and the active window, which the window manager maintains.
        started_ = waitUntil([] { return !shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'").empty(); },
                             std::chrono::seconds(20));
    }
    ~WaylandSession()
    {
        // Members are destroyed after the destructor's body has run, so without this line the
        // native clients would outlive the compositor they are connected to.
        clients_.clear();
        kill(-pid_, SIGTERM);
        waitUntil(
            [&] {
                // WNOWAIT notices the exit but leaves the child unreaped, so its pid, which is
                // also the group id, cannot be reused before the SIGKILL below goes to that group.
                // With WNOHANG waitid also returns 0 while the child still runs; si_pid then stays
                // 0, which is why it is compared as well.
                siginfo_t info{};
                return waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
            },
            std::chrono::seconds(5));
        // Sent even after a clean exit: the leader may be gone while others in its group, such as
        // XWayland, are still running. The waitpid after it reaps the leader.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        if (!previousDisplay_.empty()) setenv("DISPLAY", previousDisplay_.c_str(), 1);
        if (previousAuthority_.empty()) unsetenv("XAUTHORITY");
        else setenv("XAUTHORITY", previousAuthority_.c_str(), 1);
        // The overload with an error code does not throw on a file system error, and an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // A copy would signal the same process group and delete the same folder a second time.
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;

    bool started() const { return started_; }
    std::string log() const
    {
        // The last 1500 bytes are enough for a failure or skip message. Searches for a particular
        // line use fullLog(), since that line may be further back.
        std::string text = fullLog();
        return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
    }
    // Read from disk on each call, so a caller that polls sees what the compositor has written
    // since.
    std::string fullLog() const { return readBytes(dir_ / "log"); }
    std::string value(const std::string &name) const
    {
        // A variable that is missing and one that is set but empty look the same to callers, who
        // take an empty string to mean that the session does not have it.
        auto at = environment_.find(name);
        return at == environment_.end() ? "" : at->second;
    }
    const fs::path &runtime() const { return dir_; }
    // The environment the note needs to reach both servers.
    std::vector<std::string> noteEnvironment() const
    {
        std::vector<std::string> environment{"DISPLAY=" + value("DISPLAY"),
                                             "WAYLAND_DISPLAY=" + value("WAYLAND_DISPLAY"),
                                             "XDG_RUNTIME_DIR=" + dir_.string()};
        // The variables from here on are passed only when the session has them, so the note is not
        // handed an empty cookie path, bus address or socket.
        if (!value("XAUTHORITY").empty()) environment.push_back("XAUTHORITY=" + value("XAUTHORITY"));
        if (!value("DBUS_SESSION_BUS_ADDRESS").empty())
            environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + value("DBUS_SESSION_BUS_ADDRESS"));
        // sway gives every program it starts its socket.
        if (!value("SWAYSOCK").empty()) environment.push_back("SWAYSOCK=" + value("SWAYSOCK"));
        return environment;
    }
    // A native Wayland client, as the compositor's user: a terminal titled
    // `title`, or (`widgets`) GTK's widget gallery, whose text fields take
    // typing (foot 1.13 dies of a division by zero on kwin's virtual screen).
    void startNativeWindow(const std::string &title, bool widgets = false)
    {
        // The empty DISPLAY keeps the client from falling back to X, where it would be an X window
        // like the note and the test would prove nothing. The variables are set before setpriv,
        // which passes them on. `title` is used for the terminal only. `sleep 600` gives foot a
        // program that keeps its window open.
        const std::string command = "env XDG_RUNTIME_DIR=" + shellQuote(dir_.string()) +
                                    " WAYLAND_DISPLAY=" + shellQuote(value("WAYLAND_DISPLAY")) + " HOME=" +
                                    shellQuote(dir_.string()) + " DISPLAY= " +
                                    (asNobody_ ? asNobody("") : std::string()) +
                                    (widgets ? "env GDK_BACKEND=wayland gtk3-widget-factory"
                                             : "foot --title " + shellQuote(title) + " sleep 600");
        // With `exec` the client takes the shell's place, so the helper holds the process that
        // owns the window and not a shell in between.
        clients_.push_back(std::make_unique<HelperProcess>(std::vector<std::string>{"sh", "-c", "exec " + command}));
    }

private:
    bool asNobody_;
    fs::path dir_;
    pid_t pid_ = -1;
    // Becomes true only after both displays were reported and an X window manager answered. Tests
    // check it through SKIP_UNLESS_STARTED before they use the session.
    bool started_ = false;
    // What report.sh saw from inside the compositor, filled once by the constructor.
    std::map<std::string, std::string> environment_;
    std::string previousDisplay_, previousAuthority_;
    // Kept in the session so that the windows stay open until it ends, across the blocks of a
    // test.
    std::vector<std::unique_ptr<HelperProcess>> clients_;
};

bool alwaysOnTop(const std::string &window) { return hasState(window, "_NET_WM_STATE_ABOVE"); }

// Only a compositor that cannot start on this machine skips its test.
#define SKIP_UNLESS_STARTED(session, name) \
    if (!(session).started()) GTEST_SKIP() << name << " cannot start here with XWayland; its log:\n" << (session).log()

// ---- sway: the compositor's own list of windows answers ------------------

// The workspace's floating windows from the bottom up, as sway stacks
// them, one "class-or-app_id focused?" word each.
std::vector<std::string> swayFloating(const WaylandSession &session)
{
    // Descends through `nodes` and prints the `floating_nodes` of each workspace it meets, leaving
    // out the hidden scratchpad. A Wayland window has an app_id; an X window has none and is named
    // by its class. With the terminal focused over the note the output is "Scrivlet", then "foot
    // focused". If swaymsg gives no tree the list comes back empty, which matches none of the
    // two-window lists the tests expect.
    const std::string script =
        "import json,sys\n"
        "def walk(n):\n"
        "    if n.get('type') == 'workspace' and n.get('name') != '__i3_scratch':\n"
        "        for f in n.get('floating_nodes', []):\n"
        "            who = f.get('app_id') or (f.get('window_properties') or {}).get('class')\n"
        "            print(str(who) + (' focused' if f.get('focused') else ''))\n"
        "    for c in n.get('nodes', []): walk(c)\n"
        "walk(json.load(sys.stdin))\n";
    const std::string tree = shell("swaymsg -s " + shellQuote(session.value("SWAYSOCK")) + " -t get_tree 2>/dev/null | python3 -c " +
                                   shellQuote(script));
    std::vector<std::string> lines;
    std::stringstream in(tree);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool mapsModule(pid_t pid)
{
    // The kernel lists the files mapped into a process here, so the library's name appears once
    // the process has loaded it.
    return readBytes("/proc/" + std::to_string(pid) + "/maps").find("libscrivlet-wayland.so") != std::string::npos;
}

// sway, headless, with the native terminal floating at the top left; its
// configuration lives as long as the test program. Empty when sway or foot
// is not installed.
std::string swayCommand()
{
    // foot is checked too because the tests that use this command on sway open it as their native
    // window.
    if (!onPath("sway") || !onPath("foot")) return "";
    struct Config {
        fs::path file;
        ~Config()
        {
            std::error_code ignored;
            if (!file.empty()) fs::remove(file, ignored);
        }
    };
    // A function-local static is destroyed when the program exits, so the file outlasts each
    // session that uses it and is still removed. Later calls find `file` set and reuse it.
    static Config config;
    if (config.file.empty()) {
        config.file = fs::temp_directory_path() / ("scrivlet-sway-" + std::to_string(getpid()) + ".conf");
        // `xwayland force` starts XWayland at once instead of at the first X client. The
        // for_window rule makes the terminal float, since swayFloating lists floating windows only
        // and a tiled terminal would be missing from it.
        std::ofstream(config.file) << "xwayland force\n"
                                      "output HEADLESS-1 resolution 1600x1000\n"
                                      "for_window [app_id=\"foot\"] floating enable, resize set 900 700, move position 0 0\n"
                                      "exec sh -c 'sh $XDG_RUNTIME_DIR/report.sh'\n";
        // sway may read this as nobody although root wrote it.
        chmod(config.file.c_str(), 0644);
    }
    // Headless output, software rendering and no required input devices let sway start on a
    // machine without a screen, a GPU or a keyboard. The variables stand before setpriv, which
    // leaves the environment as it is.
    const std::string sway = "sway -c " + shellQuote(config.file.string());
    return "env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman " +
           (swayAsNobody() ? asNobody(sway) : sway);
}

TEST(StackingUnderWaylandTest, SwayTellsTheNoteWhichNativeWindowIsInFront)
{
    const std::string command = swayCommand();
    if (command.empty()) GTEST_SKIP() << "sway or foot is not installed";
    WaylandSession session(command, swayAsNobody());
    SKIP_UNLESS_STARTED(session, "sway");
    Program program({}, session.noteEnvironment());
    const std::string note = program.window(std::chrono::seconds(20));
    ASSERT_FALSE(note.empty()) << program.errors();
    session.startNativeWindow("Terminal");
    const std::string swaymsg = "swaymsg -s " + shellQuote(session.value("SWAYSOCK")) + " ";

    {
        SCOPED_TRACE("the native terminal focused: the note floats under it, not always on top");
        // Comparing the whole list checks three things at once: the order from the bottom up,
        // which window has the focus, and that no other window floats.
        auto underTerminal = [&] {
            const auto floating = swayFloating(session);
            return floating == std::vector<std::string>{"Scrivlet", "foot focused"};
        };
        EXPECT_TRUE(waitUntil(underTerminal, std::chrono::seconds(20))) << testing::PrintToString(swayFloating(session));
        // The state is reached first and then checked again after a pause, so a note that raises
        // itself a moment later fails the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several ticks
        EXPECT_TRUE(underTerminal()) << testing::PrintToString(swayFloating(session));
        EXPECT_FALSE(alwaysOnTop(note));
        // The order alone could come from sway putting the newest window on top. The mapped
        // library shows that the note did load its Wayland module.
        EXPECT_TRUE(mapsModule(program.pid()));
    }
    {
        SCOPED_TRACE("the note activated: focused and in front");
        shell(swaymsg + "'[class=\"Scrivlet\"] focus' >/dev/null");
        auto inFront = [&] { return swayFloating(session) == std::vector<std::string>{"foot", "Scrivlet focused"}; };
        EXPECT_TRUE(waitUntil(inFront)) << testing::PrintToString(swayFloating(session));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(inFront()) << testing::PrintToString(swayFloating(session));
        // sway's own tree and the X side must agree that the note has the focus.
        EXPECT_EQ(activeWindow(), windowNumber(note));
        EXPECT_FALSE(alwaysOnTop(note));
    }
    {
        SCOPED_TRACE("the note keeps its own size: it floats");
        // sway would stretch a tiled window to its share of the 1600 by 1000 output, so an
        // unchanged 310x310 shows that the note was not tiled.
        const std::string size = shell("xdotool getwindowgeometry " + note + " | grep Geometry");
        EXPECT_NE(size.find("310x310"), std::string::npos) << size;
    }
    EXPECT_EQ(program.errors().find("stacking tick"), std::string::npos) << program.errors();
    EXPECT_EQ(program.errors().find("Wayland"), std::string::npos) << program.errors();
}

// ---- mutter: nothing tells, X names no active window -----------------------

struct Compositor {
    // Also becomes part of the test's name, so it must consist of letters, digits and underscores,
    // as GoogleTest requires. HideAndShowUnderWaylandTest compares it with "sway" to choose the
    // user and the native window.
    std::string name;
    // Kept as a function so that looking for programs, writing sway's configuration and copying
    // KWin happen when a test runs, not while the suites are being registered.
    std::function<std::string()> command;  // empty when it cannot run here
};
// GoogleTest finds this by argument type and uses it to print the parameter; without it the struct
// would be shown as raw bytes.
void PrintTo(const Compositor &compositor, std::ostream *out) { *out << compositor.name; }

// kwin_wayland itself, or a plain copy where the container refuses to exec
// its file capability (the copy lives as long as the test program).
std::string kwinCommand()
{
    if (!onPath("kwin_wayland")) return "";
    struct Copy {
        fs::path folder;
        ~Copy()
        {
            std::error_code ignored;
            if (!folder.empty()) fs::remove_all(folder, ignored);
        }
    };
    // Separate from `binary` so that the folder's clean-up is tied to the end of the program,
    // while `binary` holds only the command to run. The folder stays empty, and nothing is
    // removed, when no copy was needed.
    static Copy copy;
    // Initialised once, so the trial run and the copying happen at most once however many tests
    // ask for the command.
    static const std::string binary = [] {
        int code = -1;
        shell("kwin_wayland --version >/dev/null 2>&1", &code);
        // Any other code, even a failure, keeps the plain name; if KWin then cannot start, the
        // session reports it and the test skips.
        if (code != 126) return std::string("kwin_wayland");  // 126: the exec was refused
        // The capability lives in an extended attribute of the file, which copying the contents
        // does not carry over, so the copy can be executed.
        copy.folder = fs::temp_directory_path() / ("scrivlet-kwin-" + std::to_string(getpid()));
        fs::create_directories(copy.folder);
        // Its toolkit plugin wants the program to be named kwin_wayland.
        fs::copy_file(shell("command -v kwin_wayland"), copy.folder / "kwin_wayland",
                      fs::copy_options::overwrite_existing);
        return (copy.folder / "kwin_wayland").string();
    }();
    // dbus-run-session gives KWin a bus of its own, whose address reaches the note and kwinCall
    // through report.sh. The last argument is in double quotes, so the session's shell already
    // fills in XDG_RUNTIME_DIR, which it exported just before. The sleep keeps the started command
    // alive while the test runs.
    return "dbus-run-session -- " + binary +
           " --virtual --xwayland --width 1600 --height 1000 --socket scrivlet-kwin "
           "\"sh -c 'sh $XDG_RUNTIME_DIR/report.sh; exec sleep 900'\"";
}

std::string mutterCommand()
{
    if (!onPath("mutter")) return "";
    // Here the command is in single quotes, so the inner sh fills in XDG_RUNTIME_DIR from the
    // environment it inherits. The private bus keeps mutter away from the desktop's own.
    return "dbus-run-session -- mutter --wayland --headless --virtual-monitor 1600x1000 --wayland-display=scrivlet-mutter "
           "-- sh -c 'sh $XDG_RUNTIME_DIR/report.sh; exec sleep 900'";
}

class StackingWithoutCompositorListTest : public testing::TestWithParam<Compositor> {};

TEST_P(StackingWithoutCompositorListTest, ANativeWindowInFrontKeepsTheNoteDown)
{
    const std::string command = GetParam().command();
    if (command.empty() || !onPath("gtk3-widget-factory"))
        GTEST_SKIP() << GetParam().name << " or gtk3-widget-factory is not installed";
    // These compositors run as the test's own user, so no xhost step is needed.
    WaylandSession session(command, false);
    SKIP_UNLESS_STARTED(session, GetParam().name);
    Program program({}, session.noteEnvironment());
    const std::string note = program.window(std::chrono::seconds(20));
    ASSERT_FALSE(note.empty()) << program.errors();
    {
        SCOPED_TRACE("the note activated: it has the focus, not always on top");
        // Giving the note the focus first makes the later wait meaningful: an active window of 0
        // is then a change caused by the native window, not a state left from the start.
        shell("xdotool windowactivate " + note + " 2>/dev/null");
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(note); }));
        EXPECT_FALSE(alwaysOnTop(note));
    }
    {
        SCOPED_TRACE("a native window opened and focused: no always-on-top, and it stays so");
        session.startNativeWindow("", true);
        // X has no id for a native Wayland window, so while one has the focus the active window
        // reads as 0. The rest of the block relies on this state, hence ASSERT.
        ASSERT_TRUE(waitUntil([] { return activeWindow() == 0; }, std::chrono::seconds(20)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several ticks
        EXPECT_EQ(activeWindow(), 0u);
        EXPECT_FALSE(alwaysOnTop(note));
        // The note must stay down without help from the opposite hint, which would keep it under
        // other windows as well.
        EXPECT_FALSE(hasState(note, "_NET_WM_STATE_BELOW"));
    }
    {
        SCOPED_TRACE("the note activated again: it has the focus");
        shell("xdotool windowactivate " + note + " 2>/dev/null");
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(note); }));
        // A second look after a pause catches a note that gets the focus and loses it again.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_EQ(activeWindow(), windowNumber(note));
        EXPECT_FALSE(alwaysOnTop(note));
    }
    EXPECT_EQ(program.errors().find("stacking tick"), std::string::npos) << program.errors();
    // Neither the compositor's list nor KWin is there: the note falls back without a word.
    EXPECT_EQ(program.errors().find("Wayland"), std::string::npos) << program.errors();
}

INSTANTIATE_TEST_SUITE_P(Compositors, StackingWithoutCompositorListTest,
                         testing::Values(Compositor{"mutter", mutterCommand}),
                         [](const testing::TestParamInfo<Compositor> &info) { return info.param.name; });

// ---- kwin: a script the note loads into KWin tells ------------------------

// One call to KWin over the session's bus; gdbus's answer ("(true,)").
std::string kwinCall(const WaylandSession &session, const std::string &path, const std::string &method,
                     const std::string &arguments = "")
{
    // The bus address is set for this one command, not for the test process. Errors are merged
    // into the output, so a failed call returns gdbus's message; comparing with the exact text
    // "(true,)" or "(false,)" keeps that from passing as an answer. `arguments` goes in unquoted,
    // so callers quote what needs it.
    return shell("env DBUS_SESSION_BUS_ADDRESS=" + shellQuote(session.value("DBUS_SESSION_BUS_ADDRESS")) +
                 " gdbus call --session --dest org.kde.KWin --object-path " + path + " --method " + method + " " +
                 arguments + " 2>&1");
}

// Runs `body` once as a KWin script of the test's own; what it passes to
// report() comes back (KWin prints it into its log).
std::string runKWinScript(const WaylandSession &session, const std::string &body)
{
    // A fresh number per call gives each script its own name and marker, so a report left in the
    // log by an earlier call cannot be taken for this one.
    static int count = 0;
    const std::string name = "scrivlet-test-" + std::to_string(++count);
    const fs::path file = session.runtime() / (name + ".js");
    // The text is printed between the script's name with '=' and a closing '='. The closing '='
    // followed by the line end tells the reader that the whole report has been written. A report
    // may contain '=' but not at the end of a line.
    std::ofstream(file) << "function report(text) { print('" << name << "=' + text + '='); }\n" << body << "\n";
    const std::string loaded =
        kwinCall(session, "/Scripting", "org.kde.kwin.Scripting.loadScript", shellQuote(file.string()) + " " + name);
    // loadScript answers with the script's number, which is also its object path: for "(12,)" the
    // digits start at index 1 and end before index 3, which gives "/12". The test for a leading
    // "(" keeps digits in an error message from being read as a number.
    const auto digits = loaded.find_first_of("0123456789");
    std::string said = "(KWin did not load the script: " + loaded + ")";
    if (loaded.rfind("(", 0) == 0 && digits != std::string::npos) {
        kwinCall(session, "/" + loaded.substr(digits, loaded.find_first_not_of("0123456789", digits) - digits),
                 "org.kde.kwin.Script.run");
        // KWin puts "js: " in front of what a script prints. The '=' after the name keeps
        // "scrivlet-test-1" from matching "scrivlet-test-12".
        const std::string marker = "js: " + name + "=";
        waitUntil(
            [&] {
                // The log is read afresh on each round. From "js: scrivlet-test-3=true=" and a
                // line end, the part between the marker and the closing "=" is kept, here "true".
                // A line that is still incomplete counts as not there yet.
                const std::string log = session.fullLog();
                const auto at = log.find(marker);
                if (at == std::string::npos) return false;
                const auto end = log.find("=\n", at + marker.size());
                if (end == std::string::npos) return false;
                said = log.substr(at + marker.size(), end - at - marker.size());
                return true;
            },
            std::chrono::seconds(5));
    }
    // Unloading and deleting follow whether or not a report came. The tests poll through this
    // function, so scripts and files would otherwise pile up in KWin and in the runtime folder.
    kwinCall(session, "/Scripting", "org.kde.kwin.Scripting.unloadScript", name);
    std::error_code ignored;
    fs::remove(file, ignored);
    return said;
}

// KWin's windows from the bottom up: "class", then " minimised",
// " active" and " above" where they hold.
std::string kwinStacking(const WaylandSession &session)
{
    // clientList() is not relied on to be in stacking order, so the windows are sorted by
    // stackingOrder, lowest first. With the gallery focused over the note the result is "scrivlet,
    // gtk3-widget-factory active". Each call loads and unloads a script, so polling it is much
    // slower than reading an X property.
    return runKWinScript(session,
                         "var windows = workspace.clientList();\n"
                         "windows.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });\n"
                         "report(windows.map(function (w) {\n"
                         "    return w.resourceClass + (w.minimized ? ' minimised' : '') + (w.active ? ' active' : '') +\n"
                         "           (w.keepAbove ? ' above' : '');\n"
                         "}).join(', '));\n");
}

TEST(StackingUnderWaylandTest, KWinTellsTheNoteWhichNativeWindowIsInFront)
{
    const std::string command = kwinCommand();
    if (command.empty() || !onPath("gtk3-widget-factory") || !onPath("gdbus"))
        GTEST_SKIP() << "kwin_wayland, gtk3-widget-factory or gdbus is not installed";
    WaylandSession session(command, false);
    SKIP_UNLESS_STARTED(session, "kwin");
    Program program({}, session.noteEnvironment());
    const std::string note = program.window(std::chrono::seconds(20));
    ASSERT_FALSE(note.empty()) << program.errors();
    // The note registers its script under a name that ends in its own process id, so the test can
    // ask for exactly this note's script.
    const std::string plugin = "scrivlet-note-" + std::to_string(program.pid());
    // Returns gdbus's raw answer, so that a failed expectation shows what KWin said.
    auto isLoaded = [&] { return kwinCall(session, "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", plugin); };
    auto scriptLoaded = [&] { return isLoaded() == "(true,)"; };
    // Built from the same process id; this is where the note puts its script for KWin to read.
    const fs::path scriptFile = session.runtime() / ("scrivlet-kwin-" + std::to_string(program.pid()) + ".js");
    {
        SCOPED_TRACE("the note's script runs in KWin, and its file is gone once it has called");
        EXPECT_TRUE(waitUntil(scriptLoaded, std::chrono::seconds(20))) << isLoaded() << program.errors();
        // Checked after the script is known to be loaded. Before that, a missing file could just
        // mean that it had not been written yet.
        EXPECT_TRUE(waitUntil([&] { return !fs::exists(scriptFile); })) << scriptFile;
    }
    {
        SCOPED_TRACE("the note activated: it has the focus, not always on top");
        shell("xdotool windowactivate " + note + " 2>/dev/null");
        EXPECT_TRUE(waitUntil([&] { return activeWindow() == windowNumber(note); }));
        EXPECT_FALSE(alwaysOnTop(note));
    }
    // Outside the blocks because the window is used by the following ones up to the end of the
    // test.
    session.startNativeWindow("", true);
    // The exact text also rules out " above" and " minimised" on either window.
    auto behindNative = [&] { return kwinStacking(session) == "scrivlet, gtk3-widget-factory active"; };
    {
        SCOPED_TRACE("a native window focused: the note under it, not always on top, and it stays so");
        ASSERT_TRUE(waitUntil([] { return activeWindow() == 0; }, std::chrono::seconds(20)));
        EXPECT_TRUE(waitUntil(behindNative)) << kwinStacking(session);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several ticks
        EXPECT_TRUE(behindNative()) << kwinStacking(session);
        EXPECT_FALSE(alwaysOnTop(note));
    }
    {
        // The row for another program's window shows a minimised note
        // again; the row for a maximised window leaves it: only KWin's
        // word tells the note that the native window is maximised.
        SCOPED_TRACE("the native window maximised: the note stays under it, and minimised once minimised");
        // The active client is the gallery here, as the block before has just established. The
        // empty report only lets runKWinScript return without waiting out its time limit.
        runKWinScript(session, "workspace.activeClient.setMaximize(true, true); report('');");
        // Maximising takes effect once the client has drawn itself at the new size, so the width
        // is polled until it equals that of the area KWin maximises into.
        EXPECT_TRUE(waitUntil([&] {
            return runKWinScript(session, "var w = workspace.activeClient;\n"
                                          "var a = workspace.clientArea(KWin.MaximizeArea, w);\n"
                                          "report(w.frameGeometry.width === a.width);") == "true";
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_TRUE(behindNative()) << kwinStacking(session);
        EXPECT_FALSE(alwaysOnTop(note));
        // Minimised from inside KWin, so the change does not come from the note or from a request
        // to it.
        runKWinScript(session, "workspace.clientList().forEach(function (w) {\n"
                               "    if (w.resourceClass === 'scrivlet') w.minimized = true;\n"
                               "});\n"
                               "report('');");
        // A note that brings itself back loses the " minimised" mark and no longer matches.
        auto minimised = [&] { return kwinStacking(session) == "scrivlet minimised, gtk3-widget-factory active"; };
        EXPECT_TRUE(waitUntil(minimised)) << kwinStacking(session);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several ticks
        EXPECT_TRUE(minimised()) << kwinStacking(session);
    }
    {
        SCOPED_TRACE("the note activated again: in front, not always on top");
        shell("xdotool windowactivate " + note + " 2>/dev/null");
        auto inFront = [&] { return kwinStacking(session) == "gtk3-widget-factory, scrivlet active"; };
        EXPECT_TRUE(waitUntil(inFront)) << kwinStacking(session);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_TRUE(inFront()) << kwinStacking(session);
        EXPECT_EQ(activeWindow(), windowNumber(note));
        EXPECT_FALSE(alwaysOnTop(note));
    }
    {
        SCOPED_TRACE("the note ended: its script is unloaded");
        // SIGTERM gives the note the chance to tidy up before it ends, which SIGKILL would not.
        kill(program.pid(), SIGTERM);
        EXPECT_TRUE(program.wait(std::chrono::seconds(10)).has_value());
        // Asked once, without polling: the script must already be unloaded by the time the note's
        // process is gone.
        EXPECT_EQ(isLoaded(), "(false,)");
    }
    EXPECT_EQ(program.errors().find("stacking tick"), std::string::npos) << program.errors();
    EXPECT_EQ(program.errors().find("KWin"), std::string::npos) << program.errors();
    EXPECT_EQ(program.errors().find("Wayland"), std::string::npos) << program.errors();
}

// ---- hiding, showing and placing the notes ----------------------------------

bool viewable(const std::string &window)
{
    // If the window no longer exists xwininfo prints no map state and this returns false, the same
    // as for a hidden window. The test therefore also asks markedHidden, which needs a living
    // window.
    return shell("xwininfo -id " + window + " 2>/dev/null | grep 'Map State'").find("IsViewable") != std::string::npos;
}

bool markedHidden(const std::string &window)
{
    // A window without the property yields no "= 1", so it counts as not hidden.
    return shell("xprop -id " + window + " _SCRIVLET_HIDDEN 2>/dev/null").find("= 1") != std::string::npos;
}

class HideAndShowUnderWaylandTest : public testing::TestWithParam<Compositor> {};

TEST_P(HideAndShowUnderWaylandTest, HideAllHidesEveryNoteAndShowAllShowsThemAgain)
{
    const std::string command = GetParam().command();
    const bool sway = GetParam().name == "sway";
    if (command.empty() || !onPath("gtk3-widget-factory"))
        GTEST_SKIP() << GetParam().name << " or gtk3-widget-factory is not installed";
    // Of the three compositors only sway is started as nobody, and only when the tests run as
    // root.
    WaylandSession session(command, sway && swayAsNobody());
    SKIP_UNLESS_STARTED(session, GetParam().name);
    // Two separate processes, so the --hide-all and --show-all runs below have to reach notes that
    // they did not start themselves.
    Program first({"--position=700,100"}, session.noteEnvironment());
    Program second({"--position=1100,400"}, session.noteEnvironment());
    const std::vector<std::string> notes{first.window(std::chrono::seconds(20)), second.window(std::chrono::seconds(20))};
    ASSERT_FALSE(notes[0].empty()) << first.errors();
    ASSERT_FALSE(notes[1].empty()) << second.errors();
    // The user works in a native window (foot dies on kwin's virtual screen).
    session.startNativeWindow("Terminal", !sway);
    // With the focus on a native window neither note is active, so hiding and showing must work
    // without the focus.
    ASSERT_TRUE(waitUntil([] { return activeWindow() == 0; }, std::chrono::seconds(20)));
    {
        SCOPED_TRACE("hidden: no note is on the screen, each is marked hidden, and they stay so");
        Program hide({"--hide-all"}, session.noteEnvironment());
        EXPECT_EQ(hide.wait(std::chrono::seconds(20)), 0) << hide.errors();
        EXPECT_EQ(hide.errors(), "");
        for (const std::string &note : notes) {
            // Unmapping goes through the window manager and is therefore polled. The mark is then
            // read once: it has to be in place by the time the window is gone.
            EXPECT_TRUE(waitUntil([&] { return !viewable(note); })) << note;
            EXPECT_TRUE(markedHidden(note)) << note;
        }
        // The pause gives the notes time to come back by mistake, which the second round would
        // catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several ticks
        for (const std::string &note : notes) {
            EXPECT_FALSE(viewable(note)) << note;
            EXPECT_TRUE(markedHidden(note)) << note;
        }
    }
    {
        SCOPED_TRACE("shown: every note is on the screen again, none marked hidden, and they stay so");
        Program show({"--show-all"}, session.noteEnvironment());
        EXPECT_EQ(show.wait(std::chrono::seconds(20)), 0) << show.errors();
        EXPECT_EQ(show.errors(), "");
        for (const std::string &note : notes) {
            EXPECT_TRUE(waitUntil([&] { return viewable(note); })) << note;
            EXPECT_FALSE(markedHidden(note)) << note;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (const std::string &note : notes) {
            EXPECT_TRUE(viewable(note)) << note;
            EXPECT_FALSE(markedHidden(note)) << note;
        }
    }
    for (const Program *program : {&first, &second}) EXPECT_EQ(program->errors(), "");
    // Every activation request carries the server's time, and nothing is
    // asked that the window manager said it refuses.
    EXPECT_EQ(session.fullLog().find("with a timestamp of 0"), std::string::npos) << session.log();
    EXPECT_EQ(session.fullLog().find("cannot be minimized"), std::string::npos) << session.log();
}

INSTANTIATE_TEST_SUITE_P(Compositors, HideAndShowUnderWaylandTest,
                         testing::Values(Compositor{"mutter", mutterCommand}, Compositor{"kwin", kwinCommand},
                                         Compositor{"sway", swayCommand}),
                         [](const testing::TestParamInfo<Compositor> &info) { return info.param.name; });

// The workspace's windows named `name` (their titles), as sway lists them:
// "floating" or "tiled", one word each.
std::vector<std::string> swayLayoutOf(const WaylandSession &session, const std::string &name)
{
    // Unlike swayFloating, this passes a flag down the tree: whatever lies below a floating_nodes
    // entry counts as floating, even when nested in ordinary nodes. The title comes in as the
    // argument after the script, and the type check leaves out workspaces and outputs that happen
    // to have the same name.
    const std::string script =
        "import json,sys\n"
        "def walk(n, floating):\n"
        "    if n.get('name') == sys.argv[1] and n.get('type') in ('con', 'floating_con'):\n"
        "        print('floating' if floating else 'tiled')\n"
        "    for c in n.get('nodes', []): walk(c, floating)\n"
        "    for f in n.get('floating_nodes', []): walk(f, True)\n"
        "walk(json.load(sys.stdin), False)\n";
    const std::string tree = shell("swaymsg -s " + shellQuote(session.value("SWAYSOCK")) +
                                   " -t get_tree 2>/dev/null | python3 -c " + shellQuote(script) + " " +
                                   shellQuote(name));
    std::vector<std::string> lines;
    std::stringstream in(tree);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(StackingUnderWaylandTest, SwayKeepsTheNotesPlaceMovesItByTheTitleBarShowsItAndFloatsFind)
{
    const std::string command = swayCommand();
    if (command.empty()) GTEST_SKIP() << "sway or foot is not installed";
    WaylandSession session(command, swayAsNobody());
    SKIP_UNLESS_STARTED(session, "sway");
    Program program({"--position=1000,150"}, session.noteEnvironment());
    const std::string note = program.window(std::chrono::seconds(20));
    ASSERT_FALSE(note.empty()) << program.errors();
    {
        SCOPED_TRACE("started with --position: the note is there, and stays");
        // Waited for first, then read again after a pause, so a note that is placed correctly and
        // moved away afterwards fails.
        const WindowPosition asked{1000, 150};
        EXPECT_TRUE(waitUntil([&] { return windowPosition(note) == asked; })) << windowPosition(note);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_EQ(windowPosition(note), asked) << windowPosition(note);
    }
    {
        SCOPED_TRACE("dragged by the title bar: the note moves by the pointer's travel");
        // The drag starts on the title bar 200 to the right and 8 down, for a note at 1000,150 at
        // 1200,158. Eight steps of 30 left and 5 down end at 960,198, a travel of 240 left and 40
        // down, so the note belongs at 760,190. Moving in steps gives a stream of motion events,
        // as a hand would, and --sync waits for the pointer to move.
        const auto [x, y] = windowPosition(note);
        shell("xdotool mousemove --sync " + std::to_string(x + 200) + " " + std::to_string(y + 8) + " mousedown 1");
        for (int step = 1; step <= 8; ++step)
            shell("xdotool mousemove --sync " + std::to_string(x + 200 - 30 * step) + " " +
                  std::to_string(y + 8 + 5 * step));
        shell("xdotool mouseup 1");
        const WindowPosition expected{x - 240, y + 40};
        EXPECT_TRUE(waitUntil([&] { return windowPosition(note) == expected; })) << windowPosition(note);
    }
    session.startNativeWindow("Terminal");
    auto terminalInFront = [&] { return swayFloating(session) == std::vector<std::string>{"Scrivlet", "foot focused"}; };
    // The terminal must be in front first; otherwise the note could already be on top and
    // --show-all would prove nothing.
    ASSERT_TRUE(waitUntil(terminalInFront, std::chrono::seconds(20))) << testing::PrintToString(swayFloating(session));
    {
        SCOPED_TRACE("--show-all: the note comes in front of the focused terminal, focused");
        Program show({"--show-all"}, session.noteEnvironment());
        EXPECT_EQ(show.wait(std::chrono::seconds(20)), 0) << show.errors();
        EXPECT_EQ(show.errors(), "");
        auto noteInFront = [&] { return swayFloating(session) == std::vector<std::string>{"foot", "Scrivlet focused"}; };
        EXPECT_TRUE(waitUntil(noteInFront)) << testing::PrintToString(swayFloating(session));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several ticks
        EXPECT_TRUE(noteInFront()) << testing::PrintToString(swayFloating(session));
        EXPECT_EQ(activeWindow(), windowNumber(note));
    }
    {
        SCOPED_TRACE("Find a note: a dialog of its note, floating");
        // The keys go to the window with the focus, which is the note after the block above, so
        // this block depends on that one.
        shell("xdotool key ctrl+shift+f");
        std::string find;
        // The search is repeated until the dialog is visible, and `find` keeps the id for the
        // checks below. They are skipped if it did not appear, since xprop would have no window to
        // ask.
        EXPECT_TRUE(waitUntil([&] {
            find = shell("xdotool search --onlyvisible --name '^Find a note$' 2>/dev/null | head -1");
            return !find.empty();
        })) << program.errors();
        if (!find.empty()) {
            // xdotool gives window ids in decimal and xprop prints them in hexadecimal, so the
            // note's id is converted first: 4194307 becomes 0x400003.
            EXPECT_NE(shell("xprop -id " + find + " WM_TRANSIENT_FOR").find(shell("printf 0x%x " + note)), std::string::npos)
                << shell("xprop -id " + find + " WM_TRANSIENT_FOR");
            EXPECT_NE(shell("xprop -id " + find + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
                      std::string::npos);
            EXPECT_TRUE(waitUntil([&] { return swayLayoutOf(session, "Find a note") == std::vector<std::string>{"floating"}; }))
                << testing::PrintToString(swayLayoutOf(session, "Find a note"));
        }
    }
    // Stricter than the searches for single words in the tests above: the note must have written
    // nothing at all to its error output.
    EXPECT_EQ(program.errors(), "");
}

}  // namespace
