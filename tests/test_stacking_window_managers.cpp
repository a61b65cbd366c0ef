// The real program's stacking under each common window manager, driven the
// way a user drives it: windows are activated by clicking them, and the
// stacking is read from the X server's own order. Every state is checked
// again a little later, with the clicked window still active, so that a
// note that takes the focus or is restacked a tick later is caught.
#include "tests/support/desktop.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

enum class Place { aboveAll, belowAll };

class StackingUnderWindowManagerTest : public testing::TestWithParam<WindowManager> {};

TEST_P(StackingUnderWindowManagerTest, EachRowHoldsAfterRealClicks)
{
    PrivateDesktop desktop(GetParam());
    Program program;
    const std::string note = program.window(std::chrono::seconds(20));
    ASSERT_FALSE(note.empty());
    // Side by side, so that a click on one never lands on another.
    shell("xdotool windowmove " + note + " 900 100");
    PlainWindow untitled("tk", 50, 50);
    PlainWindow other("Other", 50, 400);
    ASSERT_FALSE(untitled.id.empty());
    ASSERT_FALSE(other.id.empty());

    auto noteIs = [&](Place place) {
        const auto places = stackingPlaces({note, untitled.id, other.id});
        if (places[0] < 0 || places[1] < 0 || places[2] < 0) return false;
        return place == Place::aboveAll ? places[0] > places[1] && places[0] > places[2]
                                        : places[0] < places[1] && places[0] < places[2];
    };
    auto maximise = [&](const std::string &window, bool on) {
        shell("wmctrl -i -r " + window + (on ? " -b add," : " -b remove,") + "maximized_vert,maximized_horz");
        waitUntil([&] { return hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ") == on; });
    };
    const struct {
        const char *name;
        std::function<void()> act;
        const std::string &active;  // the window the user made active
        bool alwaysOnTop;
        Place place;
    } steps[] = {
        {"a window titled tk clicked: the note in front, always on top",
         [&] { clickWindow(untitled.id); }, untitled.id, true, Place::aboveAll},
        {"another program clicked: the note behind every window",
         [&] { clickWindow(other.id); }, other.id, false, Place::belowAll},
        {"the note clicked: it comes up, not always on top",
         [&] { clickWindow(note, 150, 150); }, note, false, Place::aboveAll},
        {"the other program maximised: the note behind every window",
         [&] { clickWindow(other.id); maximise(other.id, true); }, other.id, false, Place::belowAll},
        {"the other program restored: still behind", [&] { maximise(other.id, false); }, other.id, false,
         Place::belowAll},
        {"the tk window clicked again: in front, always on top",
         [&] { clickWindow(untitled.id); }, untitled.id, true, Place::aboveAll},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        auto holds = [&] {
            return activeWindow() == windowNumber(step.active) &&
                   hasState(note, "_NET_WM_STATE_ABOVE") == step.alwaysOnTop && noteIs(step.place);
        };
        EXPECT_TRUE(waitUntil(holds, std::chrono::seconds(15)));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_EQ(activeWindow(), windowNumber(step.active));
        EXPECT_EQ(hasState(note, "_NET_WM_STATE_ABOVE"), step.alwaysOnTop);
        EXPECT_TRUE(noteIs(step.place));
        EXPECT_FALSE(hasState(note, "_NET_WM_STATE_BELOW"));
        EXPECT_FALSE(hasState(note, "_NET_WM_STATE_DEMANDS_ATTENTION"));
    }
    EXPECT_EQ(program.errors(), "");
}

// The window manager moves the note with the pointer (it is asked to, the
// EWMH way): the note ends where the pointer's travel takes it, and the
// end of the move, which the window manager sees instead of the note, still
// brings the note back there at the next login.
TEST_P(StackingUnderWindowManagerTest, ATitleBarDragMovesTheNoteByThePointersTravel)
{
    PrivateDesktop desktop(GetParam());
    const fs::path dir = copyProgramDirectory();
    const fs::path file = dir / "notes" / "dragged.scrvlt";
    writeBytes(file, "<content>\ndragged\n\n</content>\n\n");
    const fs::path autostart = dir / "config" / "autostart";
    Program program({"--restore", file.string()}, {"XDG_CONFIG_HOME=" + (dir / "config").string()}, dir);
    const std::string note = program.window(std::chrono::seconds(20));
    ASSERT_FALSE(note.empty());
    shell("xdotool windowmove " + note + " 400 300");
    ASSERT_TRUE(waitUntil([&] { return windowPosition(note) == WindowPosition{400, 300}; })) << windowPosition(note);
    const auto [x, y] = windowPosition(note);
    // The title bar's free stretch, between the menu and the close button.
    shell("xdotool mousemove --sync " + std::to_string(x + 200) + " " + std::to_string(y + 8) + " mousedown 1");
    for (int step = 1; step <= 4; ++step)
        shell("xdotool mousemove --sync " + std::to_string(x + 200 + 40 * step) + " " + std::to_string(y + 8 + 25 * step));
    shell("xdotool mouseup 1");
    const WindowPosition expected{x + 160, y + 100};
    EXPECT_TRUE(waitUntil([&] { return windowPosition(note) == expected; })) << windowPosition(note);
    const std::string place = "--position=" + std::to_string(expected.x) + "," + std::to_string(expected.y);
    auto entryHasPlace = [&] {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(autostart, error))
            if (readBytes(entry.path()).find(place) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(entryHasPlace)) << place << "\n" << shell("cat " + shellQuote(autostart.string()) + "/*");
    EXPECT_EQ(program.errors(), "");
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(CommonWindowManagers, StackingUnderWindowManagerTest,
                         testing::ValuesIn(commonWindowManagers()),
                         [](const testing::TestParamInfo<WindowManager> &info) { return info.param.name; });

}  // namespace
