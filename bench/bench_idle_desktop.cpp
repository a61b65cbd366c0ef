// CPU time of a desktop full of idle notes: 20 note windows started from one
// program directory on a display of their own, with the window manager and
// the X server measured apart from the notes, beside 20 idle wish windows in
// the same run. Three scenes: one note is the active window (every note is
// in the "note in front" row); the user is at the desktop (a desktop window
// is active: no foreground window, every note is raised and on top); and
// the window manager shows the desktop (`wmctrl -k on`: no window active at
// all). Besides the CPU time it counts every restack, move or resize of a
// top-level window that the X server reports meanwhile (ConfigureNotify on
// the root, which asks the server nothing more: polling the stacking order
// would cost the server more than the idle notes do), and compares the
// notes' stacking order at the start and the end: on an idle desktop both
// stay still. Prints figures.
//
//   build/bench/bench_idle_desktop [seconds, default 30] [window manager, default openbox]
//
// It starts its own Xvfb and window manager; it needs no display.
#include "tests/support/desktop.hpp"
#include "tests/support/program.hpp"

#include <X11/Xlib.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int noteCount = 20;

// CPU time of every process in the process group `group`.
double groupCpuMilliseconds(pid_t group)
{
    double total = 0;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (getpgid(pid) == group) total += processCpuMilliseconds(pid);
    }
    return total;
}

struct Reading {
    double notes = 0, manager = 0, server = 0, wish = 0;
};

struct Desk {
    PrivateDesktop &desktop;
    std::vector<std::unique_ptr<Program>> &notes;
    std::vector<std::string> &noteIds;
    std::vector<std::unique_ptr<PlainWindow>> &wishes;

    Reading read() const
    {
        Reading r;
        for (const auto &note : notes) r.notes += processCpuMilliseconds(note->pid());
        r.manager = groupCpuMilliseconds(desktop.managerPid());
        r.server = processCpuMilliseconds(desktop.serverPid());
        for (const auto &wish : wishes) r.wish += processCpuMilliseconds(wish->process.pid());
        return r;
    }
};

// Counts the root's ConfigureNotify events (a top-level window restacked,
// moved or resized) from its construction to count().
class RestackCounter {
public:
    RestackCounter() : display_(XOpenDisplay(nullptr))
    {
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);
    }
    ~RestackCounter()
    {
        if (display_) XCloseDisplay(display_);
    }
    RestackCounter(const RestackCounter &) = delete;
    RestackCounter &operator=(const RestackCounter &) = delete;
    long count()
    {
        if (!display_) return -1;
        XSync(display_, False);
        long configured = 0;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ConfigureNotify) ++configured;
        }
        return configured;
    }

private:
    Display *display_;
};

void measure(const char *scene, const Desk &desk, int seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(3));  // settle
    const std::vector<long> orderBefore = stackingPlaces(desk.noteIds);
    RestackCounter restacks;
    const Reading before = desk.read();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const Reading after = desk.read();
    const long configured = restacks.count();
    const bool sameOrder = stackingPlaces(desk.noteIds) == orderBefore;
    auto percent = [&](double before, double after) { return 100 * (after - before) / elapsed; };
    const double notes = percent(before.notes, after.notes);
    const double manager = percent(before.manager, after.manager);
    const double server = percent(before.server, after.server);
    std::printf("%s, %.1f s:\n", scene, elapsed / 1000);
    std::printf("  %d notes            %7.3f %% of one core (%.4f %% each)\n", noteCount, notes, notes / noteCount);
    std::printf("  window manager      %7.3f %%\n", manager);
    std::printf("  X server            %7.3f %%\n", server);
    std::printf("  notes + WM + X      %7.3f %%\n", notes + manager + server);
    std::printf("  %d idle wish        %7.3f %%\n", noteCount, percent(before.wish, after.wish));
    std::printf("  top-level windows restacked, moved or resized: %ld times; notes' stacking order %s\n",
                configured, sameOrder ? "unchanged" : "CHANGED");
}

}  // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::string managerName = argc > 2 ? argv[2] : "openbox";
    const auto &managers = commonWindowManagers();
    const auto manager = std::find_if(managers.begin(), managers.end(),
                                      [&](const WindowManager &m) { return m.name == managerName; });
    if (manager == managers.end()) {
        std::fprintf(stderr, "bench_idle_desktop: unknown window manager %s\n", managerName.c_str());
        return 1;
    }
    PrivateDesktop desktop(*manager, "2560x1600x24");

    // The desktop itself, under everything.
    const fs::path deskScript = fs::temp_directory_path() / ("scrivlet-bench-desk-" + std::to_string(getpid()) + ".tcl");
    std::ofstream(deskScript) << "wm title . Desktop\nwm attributes . -type desktop\nwm geometry . 2560x1600+0+0\n";
    HelperProcess deskProcess({"wish", deskScript.string(), "-name", "scrivletbenchdesk"});

    const fs::path dir = copyProgramDirectory();
    std::vector<std::unique_ptr<Program>> notes;
    std::vector<std::string> noteIds;
    for (int i = 0; i < noteCount; ++i) {
        notes.push_back(std::make_unique<Program>(std::vector<std::string>{}, std::vector<std::string>{}, dir));
        noteIds.push_back(notes.back()->window(std::chrono::seconds(30)));
        if (noteIds.back().empty()) {
            std::fprintf(stderr, "bench_idle_desktop: note %d did not appear\n", i + 1);
            return 1;
        }
        // A grid on the left, so that every note can be clicked.
        shell("xdotool windowmove " + noteIds.back() + " " + std::to_string(10 + 320 * (i % 5)) + " " +
              std::to_string(10 + 320 * (i / 5)));
    }
    std::vector<std::unique_ptr<PlainWindow>> wishes;
    for (int i = 0; i < noteCount; ++i)
        wishes.push_back(std::make_unique<PlainWindow>("Idle wish " + std::to_string(i + 1), 1650 + 220 * (i % 4),
                                                       10 + 170 * (i / 4), 200, 150));
    std::string desk;
    waitUntil([&] {
        desk = shell("xdotool search --onlyvisible --classname '^scrivletbenchdesk$' 2>/dev/null | head -n1");
        return !desk.empty();
    });

    std::printf("%d notes and %d wish windows under %s\n", noteCount, noteCount, managerName.c_str());
    const Desk measured{desktop, notes, noteIds, wishes};
    clickWindow(noteIds.front(), 150, 150);
    measure("one note active", measured, seconds);
    clickWindow(desk, 2500, 1550);
    measure("at the desktop (no foreground window)", measured, seconds);
    shell("wmctrl -k on");
    measure("the desktop shown (wmctrl -k on)", measured, seconds);
    shell("wmctrl -k off");

    for (const auto &note : notes)
        if (!note->errors().empty()) std::printf("a note reported:\n%s", note->errors().c_str());
    notes.clear();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::remove(deskScript, ignored);
    return 0;
}
