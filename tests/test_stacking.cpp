// The stacking tick: its decision table with a fake foreground query, the
// tick acting on the in-process note window, what brings it forward on X11,
// the X11 foreground query, and the real program's stacking under openbox
// and without a window manager.
#include "app/find_note.hpp"
#include "app/stacking.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "platform/foreground.hpp"
#include "platform/stacking_tick.hpp"
#include "tests/support/desktop.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using platform::ForegroundWindow;

namespace {

using Act = StackingAction;

// ---- the decision table ---------------------------------------------------

struct RowCase {
    const char *name;
    ForegroundAnswer answer;
    StackingRow row;
};

// Builds the answer for a window the query can see: the third field of ForegroundWindow, which the
// "unseen" rows below set by hand, keeps its default. An answer without any window is std::nullopt
// and is never made here.
ForegroundAnswer window(const char *title, bool maximised = false)
{
    return ForegroundWindow{title, maximised};
}

// The rows pin which test wins when several apply. Unseen beats maximised, our own titles beat
// maximised, and maximised beats the empty and "tk" titles: {"tk", true} is maximised,
// {"Scrivlet", true} is ours, and {"", true, true} is other. Titles must match byte for byte, so a
// changed case, a missing colon or an extra space drops a window to other, or to maximised if it
// fills the screen.
const RowCase rowCases[] = {
    {"no foreground window", std::nullopt, StackingRow::frontmost},
    {"empty title", window(""), StackingRow::frontmost},
    {"toolkit default title", window("tk"), StackingRow::frontmost},
    {"maximised other window", window("Other", true), StackingRow::maximised},
    {"maximised empty title", window("", true), StackingRow::maximised},
    {"maximised tk", window("tk", true), StackingRow::maximised},
    // A tiler maximises every window it tiles: our own keep their row.
    {"maximised note window", window("Scrivlet", true), StackingRow::ours},
    {"maximised open dialog", window("Choose a note:", true), StackingRow::ours},
    {"maximised picture dialog", window("Choose an Image:", true), StackingRow::ours},
    {"maximised note title in other case", window("scrivlet", true), StackingRow::maximised},
    // A native window of a Wayland session, which an X client cannot see.
    {"unseen window", ForegroundWindow{"", false, true}, StackingRow::other},
    {"unseen window said to be maximised", ForegroundWindow{"", true, true}, StackingRow::other},
    {"note window", window("Scrivlet"), StackingRow::ours},
    {"open dialog", window("Choose a note:"), StackingRow::ours},
    {"save-as dialog", window("Save your note:"), StackingRow::ours},
    {"picture dialog", window("Choose an Image:"), StackingRow::ours},
    {"find window", window(findWindowTitle), StackingRow::ours},
    {"another title", window("Other"), StackingRow::other},
    {"message box with one space", window(" "), StackingRow::other},
    {"quit question", window("Confirmation"), StackingRow::other},
    {"lower-case note title", window("scrivlet"), StackingRow::other},
    {"upper-case note title", window("SCRIVLET"), StackingRow::other},
    {"upper-case tk", window("TK"), StackingRow::other},
    {"dialog title in other case", window("choose a note:"), StackingRow::other},
    {"open dialog without colon", window("Choose a note"), StackingRow::other},
    {"save dialog without colon", window("Save your note"), StackingRow::other},
    {"picture dialog without colon", window("Choose an Image"), StackingRow::other},
    {"note title with trailing space", window("Scrivlet "), StackingRow::other},
    {"note title with leading space", window(" Scrivlet"), StackingRow::other},
    {"tk with extra space", window("tk "), StackingRow::other},
    {"dialog title with doubled space", window("Save  your note:"), StackingRow::other},
    {"two spaces", window("  "), StackingRow::other},
};

// EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names each wrong row.
TEST(StackingRowTest, EveryAnswerFindsItsRow)
{
    for (const RowCase &c : rowCases) EXPECT_EQ(stackingRow(c.answer), c.row) << c.name;
}

// The order of the actions is part of the contract, not just the set: maximised lowers before it
// drops always-on-top, while other drops it first and lowers last.
TEST(StackingRowTest, EveryRowActsInItsOrder)
{
    const struct {
        StackingRow row;
        std::vector<Act> actions;
    } expected[] = {
        {StackingRow::frontmost, {Act::show, Act::raise, Act::topmostOn}},
        {StackingRow::maximised, {Act::lower, Act::topmostOff}},
        {StackingRow::ours, {Act::topmostOff}},
        {StackingRow::other, {Act::show, Act::topmostOff, Act::lower}},
    };
    for (const auto &e : expected) {
        // Copying the actions into a vector makes the comparison cover both length and order,
        // whatever kind of range stackingActions returns.
        auto actions = stackingActions(e.row);
        EXPECT_EQ(std::vector<Act>(actions.begin(), actions.end()), e.actions)
            << static_cast<int>(e.row);
    }
}

// ---- the tick on the in-process window ------------------------------------

class StackingTickTest : public NoteWindowTest {
protected:
    // A tick arms its successor, so a test that ran one leaves a timer behind. It is cancelled by
    // its script text while the base fixture's window and interpreter are still there; without an
    // interpreter there is nothing to cancel.
    void TearDown() override
    {
        if (tk::interp()) tk::call({"after", "cancel", "topOrNot"});
        NoteWindowTest::TearDown();
    }

    // Tk reports the always-on-top state that the window manager confirmed.
    static bool topmost() { return tk::call({"wm", "attributes", widgets::window, "-topmost"}).toBool(); }
    // Waits with Tk's events handled before each check. The window manager's replies reach Tk as
    // events, so a wait that did not call update() would keep reading the old state until it timed
    // out.
    static bool settles(const std::function<bool()> &condition)
    {
        return waitUntil([&] {
            update();
            return condition();
        });
    }
    // Puts the window into a known state before a tick and waits for the window manager to confirm
    // it; otherwise a late reply could be taken for the tick's own effect. A failed ASSERT leaves
    // only this helper, not the test that called it.
    static void setTopmost(bool on)
    {
        tk::call({"wm", "attributes", widgets::window, "-topmost", on ? 1 : 0});
        ASSERT_TRUE(settles([on] { return topmost() == on; }));
    }
    static std::string state() { return tk::call({"wm", "state", widgets::window}).str(); }

    // Scripts of the pending timers.
    static std::vector<std::string> pendingTimers()
    {
        // "after info" without an argument lists ids; with an id it gives a list of the script and
        // its kind, so element 0 is the script text.
        std::vector<std::string> scripts;
        for (const tk::Obj &id : tk::call({"after", "info"}).elements())
            scripts.push_back(tk::call({"after", "info", id}).elements().at(0).str());
        return scripts;
    }
    // Counts exact matches, and the same script armed twice counts twice. That lets tests tell one
    // pending tick from several.
    static long timersNamed(const std::string &script)
    {
        auto scripts = pendingTimers();
        return std::count(scripts.begin(), scripts.end(), script);
    }
};

// Runs one tick per row from a state opposite to the expected one: the window is iconified and
// always-on-top is set the wrong way round. A tick that did nothing would therefore fail on
// always-on-top in each case.
TEST_F(StackingTickTest, ShowsAndSetsTopmostAsTheRowSays)
{
    const struct {
        const char *name;
        ForegroundAnswer answer;
        bool shown;    // an iconified window is shown again
        bool topmost;
    } cases[] = {
        {"none", std::nullopt, true, true},
        {"maximised", window("Other", true), false, false},
        {"ours", window("Save your note:"), false, false},
        {"other", window("Other"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the opposite value makes the later check prove a change. For "none", which
        // expects true, the window begins with always-on-top off.
        setTopmost(!c.topmost);
        tk::call({"wm", "iconify", widgets::window});
        update();
        ASSERT_EQ(state(), "iconic");

        stackingTick([&] { return c.answer; });
        EXPECT_EQ(state(), c.shown ? "normal" : "iconic");
        // The change has to be confirmed by the window manager first, so this waits, while the
        // shown or iconified state above can be read at once.
        EXPECT_TRUE(settles([&] { return topmost() == c.topmost; }));
        EXPECT_EQ(timersNamed("topOrNot"), 1);
        // Without this the next case would find two pending ticks instead of one.
        tk::call({"after", "cancel", "topOrNot"});
        // The maximised and ours rows leave the window iconified; the next case has to start from
        // a shown one.
        tk::call({"wm", "deiconify", widgets::window});
    }
}

// Always-on-top is taken away before each tick although the answer stays the same. A tick that
// skipped its work because the row had not changed would fail in the second round.
TEST_F(StackingTickTest, RepeatsItsActionsEveryTick)
{
    for (int tick = 0; tick < 3; ++tick) {
        setTopmost(false);
        stackingTick([] { return ForegroundAnswer(); });
        EXPECT_TRUE(settles([] { return topmost(); })) << tick;
    }
    // Each of the three calls arms a timer of its own and does not replace an earlier one, hence
    // three.
    EXPECT_EQ(timersNamed("topOrNot"), 3);
}

// A query that throws must not break the chain of ticks: the error becomes one line on stderr, the
// next tick is still armed, and the window is left alone.
TEST_F(StackingTickTest, AFailedTickReportsOneLineAndArmsTheNextTick)
{
    // With always-on-top on beforehand, a tick that went on to act on a row such as ours or other
    // would show up as a lost state.
    setTopmost(true);
    testing::internal::CaptureStderr();
    stackingTick([]() -> ForegroundAnswer { throw std::runtime_error("cannot read the foreground window: X error 3"); });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "scrivlet: stacking tick: cannot read the foreground window: X error 3\n");
    EXPECT_EQ(timersNamed("topOrNot"), 1);
    tk::call({"after", "cancel", "topOrNot"});
    // Nothing was done to the window.
    EXPECT_EQ(tk::call({"wm", "state", widgets::window}).str(), "normal");
    // Lets events that are already waiting come in before the state is read, so that a change
    // caused by the tick would be noticed.
    update();
    EXPECT_TRUE(topmost());
}

// Here the query succeeds and the actions fail, because the row other begins with showing a window
// that no longer exists. The next tick has to be armed on this path too.
TEST_F(StackingTickTest, AFailedWindowOperationStillArmsTheNextTick)
{
    // The window goes, but the process stays: the program itself would end
    // with its window.
    tk::call({"bind", widgets::window, "<Destroy>", ""});
    tk::call({"destroy", widgets::window});
    testing::internal::CaptureStderr();
    stackingTick([] { return window("Other"); });
    const std::string errors = testing::internal::GetCapturedStderr();
    // Exactly one newline: a report for each failed action would give more, since the row other
    // has three of them.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("scrivlet: stacking tick: ", 0), 0u) << errors;
    // The rest of the text is Tcl's own message, so only the part that names the window is
    // checked.
    EXPECT_NE(errors.find(".window"), std::string::npos) << errors;
    EXPECT_EQ(timersNamed("topOrNot"), 1);
}

// Goes through the Tcl command that the timer runs, with the real foreground query instead of a
// fake one. This checks that the command is registered, that the query works on this display
// without an error, and that the command arms itself again.
TEST_F(StackingTickTest, TheTclCommandAsksTheDesktopAndRearms)
{
    testing::internal::CaptureStderr();
    tk::call({"topOrNot"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(timersNamed("topOrNot"), 1);
}

// ---- helpers for the real display ----------------------------------------

// A helper program started by a test; ended (by its pid) when the test ends.
using Child = HelperProcess;

// Base 0 accepts both decimal and 0x notation, so ids printed by different tools can be compared:
// "31457283" and "0x1e00003" give the same number. An empty id makes std::stoul throw, so callers
// check for it first where it can happen.
unsigned long windowNumber(const std::string &id) { return std::stoul(id, nullptr, 0); }

// The visible window whose instance name is `instance` (waits for it).
std::string windowOfInstance(const std::string &instance, const std::string &display = "")
{
    // Stays empty if the window does not show up in time; callers have to check for that.
    std::string id;
    const std::string prefix = display.empty() ? "" : "DISPLAY=" + display + " ";
    waitUntil([&] {
        // The anchors matter because xdotool takes a regular expression: without them
        // "scrivlettest1" would also match "scrivlettest10".
        id = shell(prefix + "xdotool search --onlyvisible --classname " + shellQuote("^" + instance + "$") +
                   " 2>/dev/null | head -n1");
        return !id.empty();
    });
    return id;
}

// A window of the xmessage program with this title, mapped and found.
struct TitledWindow {
    // The members are initialised in the order of their declaration below: the name first, then
    // the program that is started with it, then the search for the window with that name.
    // Reordering the declarations would start the program or the search with an unset name.
    explicit TitledWindow(const std::string &title, std::vector<std::string> environment = {},
                          const std::string &display = "")
        : instance("scrivlettest" + std::to_string(++count)),
          child({"xmessage", "-name", instance, "-geometry", "+0+0", "-title", title,
                 "Scrivlet test window"},
                std::move(environment)),
          id(windowOfInstance(instance, display))
    {
        // A test without its window would prove nothing, so the constructor fails instead. The
        // child member is already complete at this point and is destroyed as the exception leaves.
        if (id.empty()) throw std::runtime_error("the window \"" + title + "\" did not appear");
    }
    // Gives each window in this process its own instance name, so that two windows with the same
    // title can still be told apart.
    static inline int count = 0;
    std::string instance;
    Child child;
    std::string id;
};

// With --sync xdotool returns only after the window has become active, so the next query can rely
// on it.
void activate(const std::string &id) { shell("xdotool windowactivate --sync " + id + " 2>/dev/null"); }

// Takes the id from a line such as "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x1e00003": two
// characters after the hash sign skip the sign and the space. A root without the property has no
// hash sign in its line and gives an empty string.
std::string activeWindow()
{
    std::string line = shell("xprop -root _NET_ACTIVE_WINDOW");
    auto hash = line.find('#');
    return hash == std::string::npos ? "" : line.substr(hash + 2);
}

// Client windows from bottom to top, as the window manager reports them.
std::vector<unsigned long> stackingOrder()
{
    std::string line = shell("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<unsigned long> order;
    auto hash = line.find('#');
    if (hash == std::string::npos) return order;
    // What follows the hash sign is a list such as " 0x1e00003, 0x2200007". It is split at the
    // commas, and std::stoul skips the leading spaces.
    std::stringstream words(line.substr(hash + 1));
    std::string word;
    while (std::getline(words, word, ',')) order.push_back(std::stoul(word, nullptr, 16));
    return order;
}

// Asks the window's properties on the server rather than Tk, so it also works for a note that
// belongs to another process.
bool alwaysOnTop(const std::string &id)
{
    return shell("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

// An empty list means that no order could be read, and counts as not at the bottom. A wait
// therefore goes on instead of ending by accident.
bool atBottom(const std::string &id)
{
    auto order = stackingOrder();
    return !order.empty() && order.front() == windowNumber(id);
}

bool atTop(const std::string &id)
{
    auto order = stackingOrder();
    return !order.empty() && order.back() == windowNumber(id);
}

// ---- the foreground query on the real display ----------------------------

class ForegroundQueryTest : public NoteWindowTest {};

// The answer counts as maximised only when both directions are set, so the test adds them one at a
// time and checks after each.
TEST_F(ForegroundQueryTest, ReadsTheActiveWindowsTitleAndMaximisedState)
{
    TitledWindow other("Other window");
    activate(other.id);
    auto answer = platform::foregroundWindow();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->title, "Other window");  // WM_NAME only: xmessage sets no _NET_WM_NAME
    EXPECT_FALSE(answer->maximised);

    shell("wmctrl -i -r " + other.id + " -b add,maximized_vert");
    // Waits until the vertical state is really on the window. Otherwise the check below could pass
    // merely because the window manager had not acted yet.
    ASSERT_TRUE(waitUntil([&] { return shell("xprop -id " + other.id + " _NET_WM_STATE").find("VERT") != std::string::npos; }));
    EXPECT_FALSE(platform::foregroundWindow()->maximised);  // one direction is not enough
    shell("wmctrl -i -r " + other.id + " -b add,maximized_horz");
    EXPECT_TRUE(waitUntil([] { return platform::foregroundWindow()->maximised; }));
}

// Both kinds of title have to come back as UTF-8. The byte 0xE9 in the Latin-1 title turns into
// the two bytes 0xC3 0xA9.
TEST_F(ForegroundQueryTest, ReadsUtf8AndLatin1Titles)
{
    // Tk writes _NET_WM_NAME in UTF-8.
    tk::call({"wm", "title", widgets::window, "Notiz \u00fcber \u20ac"});
    // Lets Tk handle its pending work, so that the new title reaches the display before xdotool
    // searches for it.
    update();
    std::string note;
    waitUntil([&] {
        note = shell("xdotool search --onlyvisible --name '^Notiz' | head -n1");
        return !note.empty();
    });
    ASSERT_FALSE(note.empty());
    activate(note);
    EXPECT_EQ(platform::foregroundWindow()->title, "Notiz \u00fcber \u20ac");

    // xmessage in the C locale writes its title as a Latin-1 WM_NAME.
    TitledWindow latin1("Caf\xe9", {"LC_ALL=C"});
    activate(latin1.id);
    EXPECT_EQ(platform::foregroundWindow()->title, "Caf\u00e9");
}

// A window of the desktop type can be active like any other, but the query has to treat it as no
// foreground window, which leads to the frontmost row.
TEST_F(ForegroundQueryTest, TheDesktopsOwnWindowIsNoForegroundWindow)
{
    const fs::path script = dir_->path() / "desktop.tcl";
    // The stream is a temporary that is closed at the end of this statement, so wish finds the
    // complete script when it starts.
    std::ofstream(script) << "wm title . Desk\nwm attributes . -type desktop\nwm geometry . 200x200+0+0\n";
    Child desktop({"wish", script.string(), "-name", "scrivlettestdesk"});
    const std::string id = windowOfInstance("scrivlettestdesk");
    ASSERT_FALSE(id.empty());
    activate(id);
    // Confirms that the desktop window is the active one. Without this an empty answer could also
    // mean that nothing was active at all.
    ASSERT_TRUE(waitUntil([&] { return windowNumber(activeWindow()) == windowNumber(id); }));
    EXPECT_FALSE(platform::foregroundWindow());
}

// ---- the tick on the real desktop sends nothing while nothing changes ------

TEST_F(StackingTickTest, ATickThatFindsNothingChangedSendsNoRequest)
{
    // Compares the serial of the next X request before and after several ticks. Each request sent
    // to the server advances it, so a difference of 0 shows that the ticks worked from what was
    // already known and changed nothing.
    TitledWindow other("Other");
    const fs::path script = dir_->path() / "desktop.tcl";
    std::ofstream(script) << "wm title . Desk\nwm attributes . -type desktop\nwm geometry . 200x200+0+0\n";
    Child desktop({"wish", script.string(), "-name", "scrivlettestidle"});
    const std::string desk = windowOfInstance("scrivlettestidle");
    ASSERT_FALSE(desk.empty());
    update();
    std::string note;
    ASSERT_TRUE(waitUntil([&] {
        // With --all a window has to match both the process id and the title, so notes of other
        // processes are not picked up.
        note = shell("xdotool search --all --onlyvisible --pid " + std::to_string(getpid()) +
                     " --name '^Scrivlet$' 2>/dev/null | head -n1");
        return !note.empty();
    }));
    // Neighbouring scenes lead to different rows: other, frontmost, ours and other again. The last
    // one repeats the first, to show that coming back to an earlier row settles as well.
    const struct {
        const char *name;
        std::string front;
        bool topmost;
    } scenes[] = {
        {"another program in front", other.id, false},
        {"the desktop in front", desk, true},
        {"the note itself in front", note, false},
        {"another program in front again", other.id, false},
    };
    for (const auto &scene : scenes) {
        SCOPED_TRACE(scene.name);
        activate(scene.front);
        ASSERT_EQ(windowNumber(activeWindow()), windowNumber(scene.front));
        // Ticks with the events in between, until the window manager has
        // answered every request.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < settled) {
            stackingTick(platform::watchedForegroundWindow);
            // The loop calls the tick itself; a timer left pending could run inside update() and
            // add ticks of its own.
            tk::call({"after", "cancel", "topOrNot"});
            update();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Shows that the ticks did act on this scene; otherwise the silence measured below would
        // prove nothing.
        EXPECT_EQ(topmost(), scene.topmost);
        const unsigned long before = platform::nextRequestSerial();
        // No events are handled between these five ticks, so requests from event handlers cannot
        // get into the count.
        for (int tick = 0; tick < 5; ++tick) stackingTick(platform::watchedForegroundWindow);
        EXPECT_EQ(platform::nextRequestSerial() - before, 0u);
        tk::call({"after", "cancel", "topOrNot"});
    }
}

// ---- when the tick runs on an X11 desktop -----------------------------------

// A stand-in tick that notes when it runs, asks for the foreground window
// and arms itself as the real one does, so that what brings it forward can
// be watched without the note moving.
class TickPacingTest : public StackingTickTest {
protected:
    // The base fixture has to come first, as it sets up the interpreter the command is defined in.
    // The list of runs outlives a single test, so it is emptied here.
    void SetUp() override
    {
        StackingTickTest::SetUp();
        runs().clear();
        tk::defineCommands({{"recordTick", [](const tk::Args &) {
                                 runs().push_back(std::chrono::steady_clock::now());
                                 platform::watchedForegroundWindow();
                                 platform::armNextStackingTick("recordTick");
                                 return tk::Obj();
                             }}});
        // One real tick starts the watching of the desktop and the window.
        stackingTick(platform::watchedForegroundWindow);
        tk::call({"after", "cancel", "topOrNot"});
    }
    void TearDown() override
    {
        if (tk::interp()) tk::call({"after", "cancel", "recordTick"});
        StackingTickTest::TearDown();
    }
    // Kept in a function-local static so that the Tcl command, whose lambda captures nothing, and
    // the test bodies reach the same list.
    static std::vector<std::chrono::steady_clock::time_point> &runs()
    {
        static std::vector<std::chrono::steady_clock::time_point> times;
        return times;
    }
    // Handles events for a while, or until the stand-in has run `count`
    // times; true when it has.
    static bool ranWithin(std::chrono::milliseconds time, size_t count = 1)
    {
        // Returns as soon as the count is reached, so an expected run costs little time. Where no
        // run is expected, the full time passes before the answer is false.
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end && runs().size() < count) {
            update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return runs().size() >= count;
    }
    // Activates `id` and waits until the cached answer has it, as the ticks
    // in between would have it.
    static void activateAndFollow(const std::string &id, const std::string &title)
    {
        activate(id);
        ASSERT_TRUE(waitUntil([&] {
            // The cached answer follows the desktop through events, so they have to be handled
            // before each look at it.
            update();
            auto answer = platform::watchedForegroundWindow();
            return answer && answer->title == title;
        }));
    }
    static std::string noteId()
    {
        return shell("xdotool search --all --onlyvisible --pid " + std::to_string(getpid()) +
                     " --name '^Scrivlet$' 2>/dev/null | head -n1");
    }
};

// The cases build on each other and must keep their order. The second window is renamed and
// maximised while inactive, then activated, and only then retitled and restored as the active one;
// the last case shows the note that the one before it iconified.
TEST_F(TickPacingTest, ADesktopChangeBringsTheTickForwardAndNothingElseDoes)
{
    TitledWindow first("First");
    TitledWindow second("Second");
    const std::string note = noteId();
    ASSERT_FALSE(note.empty());
    activateAndFollow(first.id, "First");
    // Armed far off, so that only a reported change can make it run soon.
    const auto farOff = std::chrono::minutes(10);
    const struct {
        const char *name;
        std::function<void()> change;
        bool runs;
    } cases[] = {
        {"an inactive window retitled", [&] { shell("xdotool set_window --name Renamed " + second.id); }, false},
        {"an inactive window maximised",
         [&] { shell("wmctrl -i -r " + second.id + " -b add,maximized_vert,maximized_horz"); }, false},
        {"another window activated", [&] { activate(second.id); }, true},
        {"the active window retitled", [&] { shell("xdotool set_window --name Retitled " + second.id); }, true},
        {"the active window restored",
         [&] { shell("wmctrl -i -r " + second.id + " -b remove,maximized_vert,maximized_horz"); }, true},
        {"the note made always-on-top by someone else", [&] { shell("wmctrl -i -r " + note + " -b add,above"); },
         true},
        {"the note iconified", [&] { shell("xdotool windowminimize --sync " + note); }, true},
        {"the note shown again", [&] { shell("wmctrl -i -a " + note); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Handles what the previous case left behind, before the tick is armed, so that it is not
        // taken for this case's change.
        update();
        platform::armStackingTick("recordTick", farOff);
        runs().clear();
        c.change();
        // With the timer ten minutes away, a run within 1.5 seconds can only come from a change
        // that brought it forward.
        EXPECT_EQ(ranWithin(std::chrono::milliseconds(1500)), c.runs);
        tk::call({"after", "cancel", "recordTick"});
    }
}

// Activating another window would bring an armed tick forward. After the cancel there is none, and
// the change must neither run the script nor arm it anew.
TEST_F(TickPacingTest, ACancelledTickStaysCancelled)
{
    TitledWindow other("Other");
    platform::armStackingTick("recordTick", std::chrono::minutes(10));
    tk::call({"after", "cancel", "recordTick"});
    activate(other.id);
    EXPECT_FALSE(ranWithin(std::chrono::milliseconds(1000)));
    EXPECT_EQ(timersNamed("recordTick"), 0);
}

// When another program moves the note in the stacking order, the tick is still brought forward,
// but not at once: it runs within three seconds, yet no sooner than pollingTickInterval after the
// raise.
TEST_F(TickPacingTest, ARestackBySomeoneElseLeavesTheWindowManagerTimeToActivate)
{
    TitledWindow other("Other");
    activateAndFollow(other.id, "Other");
    const std::string note = noteId();
    ASSERT_FALSE(note.empty());
    // A real tick lowers the note; its own restack is over a second later.
    stackingTick(platform::watchedForegroundWindow);
    tk::call({"after", "cancel", "topOrNot"});
    ASSERT_TRUE(waitUntil([&] { update(); return atBottom(note); }));
    // Lets the note's own lowering grow older than a second while its events are handled, so that
    // the raise below counts as someone else's.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < settled) {
        update();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    platform::armStackingTick("recordTick", std::chrono::minutes(10));
    runs().clear();
    const auto raised = std::chrono::steady_clock::now();
    shell("xdotool windowraise " + note);
    ASSERT_TRUE(ranWithin(std::chrono::seconds(3)));
    EXPECT_GE(runs().front() - raised, platform::pollingTickInterval);
}

// Changes may bring the tick forward again and again, but must not make it run without pause. Runs
// at 0, 210 and 430 ms would pass with gaps of 210 and 220 ms; a run at 150 ms after the first
// would fail.
TEST_F(TickPacingTest, ChangesInQuickSuccessionKeepTicks200msApart)
{
    TitledWindow other("Other");
    activateAndFollow(other.id, "Other");
    platform::armStackingTick("recordTick", std::chrono::minutes(10));
    runs().clear();
    // A window that retitles itself without pause, as a busy terminal does,
    // for as long as it takes the tick to run three times.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int change = 0; runs().size() < 3 && std::chrono::steady_clock::now() < end; ++change) {
        // The counter makes each title new (Busy0, Busy1 and so on), so that each command is a
        // real change.
        shell("xdotool set_window --name Busy" + std::to_string(change) + " " + other.id);
        update();
    }
    // Fewer than three runs would leave the loop below with too few gaps to compare, or none.
    ASSERT_GE(runs().size(), 3u);
    for (size_t i = 1; i < runs().size(); ++i)
        EXPECT_GE(runs()[i] - runs()[i - 1], std::chrono::milliseconds(200)) << "run " << i;
}

// ---- the real program under openbox ---------------------------------------

TEST(StackingUnderOpenboxTest, EachRowStacksTheNoteWindow)
{
    // The note runs as a process of its own here, so its state is read from outside, with xprop
    // and the window manager's client list.
    Program program;
    const std::string note = program.window();
    ASSERT_FALSE(note.empty());
    TitledWindow untitled("tk");
    TitledWindow other("Other");
    {
        SCOPED_TRACE("a window titled tk in front: raised and always on top");
        activate(untitled.id);
        EXPECT_TRUE(waitUntil([&] { return alwaysOnTop(note) && atTop(note); }));
    }
    {
        SCOPED_TRACE("another program in front: below everything, not on top");
        activate(other.id);
        EXPECT_TRUE(waitUntil([&] { return !alwaysOnTop(note) && atBottom(note); }));
    }
    {
        SCOPED_TRACE("the tk window maximised: lowered, not on top");
        activate(untitled.id);
        // Brings the note back to the top first, as the scene before left it at the bottom. Only
        // then does the check after maximising show that it was lowered.
        ASSERT_TRUE(waitUntil([&] { return alwaysOnTop(note) && atTop(note); }));
        shell("wmctrl -i -r " + untitled.id + " -b add,maximized_vert,maximized_horz");
        EXPECT_TRUE(waitUntil([&] { return !alwaysOnTop(note) && atBottom(note); }));
        shell("wmctrl -i -r " + untitled.id + " -b remove,maximized_vert,maximized_horz");
        EXPECT_TRUE(waitUntil([&] { return alwaysOnTop(note) && atTop(note); }));
    }
    {
        SCOPED_TRACE("the note itself in front: only loses always-on-top");
        // The row ours neither raises nor lowers. The note is on top because activating it raised
        // it, and it has to stay there while the ticks go on.
        activate(note);
        EXPECT_TRUE(waitUntil([&] { return !alwaysOnTop(note); }));
        EXPECT_TRUE(atTop(note));
        std::this_thread::sleep_for(std::chrono::seconds(1));  // several more ticks
        EXPECT_TRUE(atTop(note));
        EXPECT_FALSE(alwaysOnTop(note));
    }
    EXPECT_EQ(program.errors().find("stacking tick"), std::string::npos) << program.errors();
}

TEST(StackingUnderOpenboxTest, AnIconifiedNoteComesBackOnlyForRowsThatShowIt)
{
    Program program;
    const std::string note = program.window();
    ASSERT_FALSE(note.empty());
    TitledWindow other("Other");
    // An iconified window is unmapped, so its map state is no longer IsViewable. The stacking list
    // alone would not tell this.
    auto visible = [&] {
        return shell("xwininfo -id " + note + " | grep 'Map State'").find("IsViewable") != std::string::npos;
    };

    activate(other.id);
    shell("wmctrl -i -r " + other.id + " -b add,maximized_vert,maximized_horz");
    shell("xdotool windowminimize --sync " + note);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // several maximised ticks
    EXPECT_FALSE(visible());

    // Restoring the other window moves the answer from the maximised row to other. That row shows
    // the note again and then lowers it, so it comes back at the bottom.
    shell("wmctrl -i -r " + other.id + " -b remove,maximized_vert,maximized_horz");
    EXPECT_TRUE(waitUntil(visible));
    EXPECT_TRUE(waitUntil([&] { return atBottom(note); }));
}

// Every note at the shown desktop is in the "no foreground window" row and
// on top; none may answer another's raise with its own.
TEST(StackingUnderOpenboxTest, NotesAtTheShownDesktopKeepAStillStackingOrder)
{
    // All eight notes run from one shared copy of the program's directory, which is removed again
    // at the end.
    const fs::path dir = copyProgramDirectory();
    std::vector<std::unique_ptr<Program>> notes;
    std::vector<std::string> ids;
    for (int i = 0; i < 8; ++i) {
        notes.push_back(std::make_unique<Program>(std::vector<std::string>{}, std::vector<std::string>{}, dir));
        ids.push_back(notes.back()->window(std::chrono::seconds(20)));
        ASSERT_FALSE(ids.back().empty()) << "note " << i;
    }
    // Switches on the window manager's "show the desktop" mode, which is switched off again below
    // so that later tests find their windows shown.
    shell("wmctrl -k on");
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(ids.begin(), ids.end(), [](const std::string &id) { return alwaysOnTop(id); });
    }));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // every note's first raise answered
    const std::vector<long> first = stackingPlaces(ids);
    ASSERT_EQ(std::count(first.begin(), first.end(), -1), 0);
    // Takes 40 samples at 100 ms, at least four seconds of ticks. Each is compared with the one
    // before it, so two notes that swap and swap back count as two changes, although the final
    // order equals the first.
    int changes = 0;
    std::vector<long> last = first;
    for (int sample = 0; sample < 40; ++sample) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<long> now = stackingPlaces(ids);
        if (now != last) ++changes;
        last = now;
    }
    EXPECT_EQ(changes, 0);
    for (const auto &id : ids) EXPECT_TRUE(alwaysOnTop(id)) << id;
    for (const auto &note : notes)
        EXPECT_EQ(note->errors().find("stacking tick"), std::string::npos) << note->errors();
    shell("wmctrl -k off");
    // Ends the programs before the directory they run from is deleted.
    notes.clear();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// ---- a display without a window manager ----------------------------------

// Whether window `upper` lies above window `lower` among the display's
// top-level windows.
bool stackedAbove(const std::string &display, unsigned long upper, unsigned long lower)
{
    // xwininfo lists the root's children from the top down.
    std::stringstream lines(shell("xwininfo -display " + display + " -root -children"));
    // Holds the direct children of the root, topmost first, so a smaller index means higher up.
    // Child lines are indented by five spaces before "0x", and other lines are skipped.
    std::vector<unsigned long> ids;
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("     0x", 0) == 0) ids.push_back(std::stoul(line.substr(5), nullptr, 16));
    auto upperAt = std::find(ids.begin(), ids.end(), upper);
    auto lowerAt = std::find(ids.begin(), ids.end(), lower);
    // A window that is not in the list gives false, so a wait goes on until both are there.
    return upperAt != ids.end() && lowerAt != ids.end() && upperAt < lowerAt;
}

// Only the first row raises the note: seeing it raised above a window that
// was mapped after it shows that the query answered "no foreground window".
TEST(StackingWithoutWindowManagerTest, NoteIsRaisedAboveLaterWindows)
{
    // Declared first and so destroyed last: the note and the other window end before their display
    // does.
    PrivateDesktop desktop({"none", {}});
    Program program;
    const std::string note = program.window();
    ASSERT_FALSE(note.empty());
    TitledWindow other("Other", {}, desktop.display());
    const unsigned long noteId = windowNumber(note);
    const unsigned long otherId = windowNumber(other.id);
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(desktop.display(), noteId, otherId); }));
    // Puts the other window on top once more. The note has to raise itself again, which shows that
    // the first raise was not a one-time step at startup.
    shell("DISPLAY=" + desktop.display() + " xdotool windowraise " + other.id);
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(desktop.display(), noteId, otherId); }));
    EXPECT_EQ(program.errors().find("stacking tick"), std::string::npos) << program.errors();
}

// The root keeps the properties of a window manager that was killed; its
// stale active window must not count.
TEST(StackingWithoutWindowManagerTest, AWindowManagerThatWentAwayLeavesNoForegroundWindow)
{
    PrivateDesktop desktop(commonWindowManagers().front());  // openbox
    Program program;
    const std::string note = program.window();
    ASSERT_FALSE(note.empty());
    TitledWindow other("Other", {}, desktop.display());
    const unsigned long noteId = windowNumber(note);
    const unsigned long otherId = windowNumber(other.id);
    shell("xdotool windowactivate --sync " + other.id + " 2>/dev/null");
    // Shows that the note did follow the active window while the manager was alive. Its later rise
    // can then only come from the changed answer.
    ASSERT_TRUE(waitUntil([&] { return atBottom(note); }));

    kill(desktop.managerPid(), SIGKILL);  // no chance to clean up its root properties
    // Checks the premise of the test: the dead manager's active window is still written on the
    // root.
    ASSERT_NE(shell("xprop -root _NET_ACTIVE_WINDOW").find("window id"), std::string::npos);
    // Both windows have to be direct children of the root again for this to hold, so it also waits
    // for the server to take them out of the dead manager's frames.
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(desktop.display(), noteId, otherId); }));
    EXPECT_EQ(program.errors().find("stacking tick"), std::string::npos) << program.errors();
}

}  // namespace
