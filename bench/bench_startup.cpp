// Start-up cost of a note window: time from exec until the window is mapped,
// CPU time used by then, and resident memory once idle; side by side with
// wish building the same window from a script. Prints figures.
//
//   scripts/with-display.sh build/bench/bench_startup [runs]
#include "bench/bench_support.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;
namespace fs = std::filesystem;
namespace {

// Having the title is not enough: IsViewable also requires the window and all its ancestors to be
// mapped. The name belongs to Xlib's allocator, so it is released with XFree before either return.
bool isScrivletWindow(Display *display, Window window)
{
    char *name = nullptr;
    bool match = XFetchName(display, window, &name) && name && std::strcmp(name, "Scrivlet") == 0;
    if (name) XFree(name);
    if (!match) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Looks two levels down from the root: client windows and their frames.
bool scrivletMapped(Display *display)
{
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
    bool found = false;
    // Once a match is found no further windows are queried, but the list already fetched for this
    // child is still freed.
    for (unsigned i = 0; i < count && !found; ++i) {
        if (isScrivletWindow(display, children[i])) found = true;
        Window *inner = nullptr;
        unsigned innerCount = 0;
        if (!found && XQueryTree(display, children[i], &root, &parent, &inner, &innerCount))
            for (unsigned j = 0; j < innerCount && !found; ++j) found = isScrivletWindow(display, inner[j]);
        if (inner) XFree(inner);
    }
    if (children) XFree(children);
    return found;
}

// The first number in schedstat is the time spent on the CPU, in nanoseconds. If the file can't be
// read the result is 0.
double cpuMilliseconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    in >> nanoseconds;
    return nanoseconds / 1e6;
}

double residentMegabytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The value follows the six characters of "VmRSS:" in kB; stod skips the blanks and stops at
    // the unit, so 51200 kB gives 50.0.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// All taken from one process: cpuMs about 0.3 s after the window is mapped, rssMb about 1 s after
// and cpuTwoSecondsMs about 2 s after.
struct Sample {
    double mapMs, cpuMs, cpuTwoSecondsMs, rssMb;
};

// Starts the command in `dir`, waits for its window, samples it and kills it. The window is
// recognised by title alone, so no other viewable "Scrivlet" window may be on the display
// meanwhile.
Sample measure(Display *display, const std::vector<std::string> &command, const fs::path &dir)
{
    // argv needs writable char pointers, so they point into this copy, which must not change until
    // the process has been spawned.
    std::vector<std::string> words = command;
    std::vector<char *> argv;
    for (auto &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child only; this process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    // Started before the spawn, so that creating the process and loading the program count as
    // start-up.
    auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Polling every half millisecond means the map time can read late by about that much plus the
    // cost of one query.
    while (!scrivletMapped(display)) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (Clock::now() - start > std::chrono::seconds(20)) {
            std::fprintf(stderr, "%s did not map a window\n", argv[0]);
            std::exit(1);
        }
    }
    Sample sample{};
    sample.mapMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The three waits of 300, 700 and 1000 ms add up to the two seconds named in the results.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sample.cpuMs = cpuMilliseconds(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    sample.rssMb = residentMegabytes(pid);
    // All of start-up, with the first ticks of the timers a note arms.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    sample.cpuTwoSecondsMs = cpuMilliseconds(pid);
    // SIGKILL ends the program without any closing work of its own, and waitpid then collects it
    // so that no zombie remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Gives the X server time to drop the dead program's window; otherwise the next measurement
    // could find it and report a map time near zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return sample;
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    // A null name means the DISPLAY variable. The programs measured inherit the same environment,
    // so their windows appear on the display being watched.
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: no display (run it under scripts/with-display.sh)\n");
        return 1;
    }
    const fs::path programDir = SCRIVLET_PROGRAM_DIR;
    const fs::path script = fs::path(SCRIVLET_SOURCE_DIR) / "bench" / "startup_window.tcl";
    std::vector<double> ourMap, ourCpu, ourRss, wishMap, wishCpu, wishRss, ourCpu2, wishCpu2;
    // The two programs take turns, so a slow change in the machine's load falls on both alike.
    for (int i = 0; i < runs; ++i) {
        Sample ours = measure(display, {(programDir / "scrivlet").string()}, programDir);
        // The script's window has to carry the title "Scrivlet" too, or measure gives up after 20
        // seconds and ends the benchmark.
        Sample wish = measure(display, {"wish", script.string()}, programDir);
        ourMap.push_back(ours.mapMs), ourCpu.push_back(ours.cpuMs), ourRss.push_back(ours.rssMb);
        wishMap.push_back(wish.mapMs), wishCpu.push_back(wish.cpuMs), wishRss.push_back(wish.rssMb);
        ourCpu2.push_back(ours.cpuTwoSecondsMs), wishCpu2.push_back(wish.cpuTwoSecondsMs);
    }
    // Each ratio divides scrivlet's median by wish's, so a value below 1 means scrivlet used less.
    std::printf("start-up over %d runs (medians)   scrivlet      wish     ratio\n", runs);
    std::printf("  exec to window mapped (ms)   %9.1f %9.1f %9.2f\n", median(ourMap), median(wishMap),
                median(ourMap) / median(wishMap));
    std::printf("  CPU time at idle (ms)        %9.1f %9.1f %9.2f\n", median(ourCpu), median(wishCpu),
                median(ourCpu) / median(wishCpu));
    std::printf("  CPU to 2 s after the map (ms) %8.1f %9.1f %9.2f\n", median(ourCpu2), median(wishCpu2),
                median(ourCpu2) / median(wishCpu2));
    std::printf("  resident memory idle (MB)    %9.1f %9.1f %9.2f\n", median(ourRss), median(wishRss),
                median(ourRss) / median(wishRss));
    XCloseDisplay(display);
    return 0;
}
