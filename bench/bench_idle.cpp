// CPU time of an idle note window bound to a small note: the stacking tick
// (every 200 ms on Windows; on X11 whenever the desktop reports a change,
// and every 2 s otherwise) and the 3 s autosave tick, measured over a
// stretch of idle time, beside a bare wish window idling over the same
// stretch. Two scenes: another program in front (the note is shown, not on
// top and lowered) and the desktop in front (shown, raised, always on top).
// Prints figures.
//
// The wish window shares the display, so its figure includes what the
// note's restacking costs a neighbour (the window manager answers every
// raise and lower with notifications to the other clients); an untouched
// wish window uses no CPU at all while idle.
//
//   scripts/with-display.sh build/bench/bench_idle [seconds, default 60]
#include "tests/support/desktop.hpp"
#include "tests/support/program.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string windowOfInstance(const std::string &instance)
{
    std::string id;
    waitUntil([&] {
        id = shell("xdotool search --onlyvisible --classname '^" + instance + "$' 2>/dev/null | head -n1");
        return !id.empty();
    });
    return id;
}

const char *smallNote =
    "<content>\nShopping\nmilk, bread, coffee\n\n</content>\n\n"
    "<style>\n[('1.0', 'end', ())]\n</style>\n\n"
    "<images>\n[]\n</images>\n\n"
    "<colortheme>\naccentyellow()\n</colortheme>";

struct Scene {
    const char *name;
    std::vector<std::string> frontWindow;  // the program put in front of the note
    const char *frontInstance;
};

void measure(const Scene &scene, int seconds, const fs::path &scratch)
{
    const fs::path dir = copyProgramDirectory();
    const fs::path note = dir / "notes" / "idle.scrvlt";
    std::ofstream(note) << smallNote;
    Program program({"notes/idle.scrvlt"}, {}, dir);
    if (program.window().empty()) {
        std::printf("%s: the note window did not appear\n", scene.name);
        return;
    }
    const fs::path wishScript = scratch / "bare.tcl";
    std::ofstream(wishScript) << "wm title . Bare\nwm geometry . 310x310+1200+100\n";
    HelperProcess wish({"wish", wishScript.string(), "-name", "scrivletbenchbare"});
    HelperProcess front(scene.frontWindow);
    const std::string frontId = windowOfInstance(scene.frontInstance);
    windowOfInstance("scrivletbenchbare");
    shell("xdotool windowactivate --sync " + frontId + " 2>/dev/null");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // settle after start-up

    const auto writtenBefore = fs::last_write_time(note);
    const double noteBefore = processCpuMilliseconds(program.pid());
    const double wishBefore = processCpuMilliseconds(wish.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double noteMs = processCpuMilliseconds(program.pid()) - noteBefore;
    const double wishMs = processCpuMilliseconds(wish.pid()) - wishBefore;
    const bool autosaved = fs::last_write_time(note) != writtenBefore;

    std::printf("%s, %.1f s idle:\n", scene.name, elapsedMs / 1000);
    std::printf("  note window  %8.1f ms CPU  %6.3f %% of one core\n", noteMs, 100 * noteMs / elapsedMs);
    std::printf("  bare wish    %8.1f ms CPU  %6.3f %% of one core\n", wishMs, 100 * wishMs / elapsedMs);
    // Autosave writes only a note that changed; nothing changes here.
    std::printf("  autosave wrote the unchanged note: %s\n", autosaved ? "YES (it should not)" : "no");
    const std::string errors = program.errors();
    if (!errors.empty()) std::printf("  the note window reported:\n%s", errors.c_str());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const fs::path scratch = fs::temp_directory_path() / ("scrivlet-bench-idle-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path desktopScript = scratch / "desktop.tcl";
    std::ofstream(desktopScript) << "wm title . Desktop\nwm attributes . -type desktop\n"
                                    "wm geometry . 400x300+0+0\n";
    const Scene scenes[] = {
        {"another program in front",
         {"xmessage", "-name", "scrivletbenchother", "-title", "Other", "another program"},
         "scrivletbenchother"},
        {"the desktop in front", {"wish", desktopScript.string(), "-name", "scrivletbenchdesk"}, "scrivletbenchdesk"},
    };
    for (const Scene &scene : scenes) measure(scene, seconds, scratch);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
