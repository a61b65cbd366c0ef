// The cached foreground answer against a fake desktop: after every change,
// delivered as the X server would deliver its events (property changes of
// the root and of the windows the cache watches, destruction of those
// windows), the cache answers what reading everything afresh answers, and
// a second answer with nothing changed reads nothing. Every event that can
// change the answer is reported as a change, and only those.
#include "platform/x11/foreground_cache.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

using platform::DesktopProperty;
using platform::DesktopWindow;
using platform::ForegroundCache;
using platform::ForegroundWindow;

namespace {

// Stands for the root in queued property events; the ids that the steps and fixtures open start at
// 10, so none collides with it.
constexpr DesktopWindow rootWindow = 1;

// A change to the desktop takes effect at once, but its event waits in `pending` until deliver()
// hands it to the cache. Between the two the cache can be out of date, as with a real event queue.
class FakeDesktop : public platform::DesktopReader {
public:
    // A destroyed window keeps its entry with `alive` false, so its id stays known while reads of
    // it throw.
    struct Window {
        std::string title;
        bool maximised = false;
        bool desktopType = false;
        DesktopWindow check = 0;  // a check window names itself here
        bool alive = true;
    };

    std::map<DesktopWindow, Window> windows;
    DesktopWindow checkOnRoot = 0;
    // 0 when no window is active. destroy() leaves this as it is, so the root can go on naming a
    // window that is gone until the next activate().
    DesktopWindow active = 0;
    // Filled and emptied through watch(). It is consulted when a window changes, not when the
    // event is delivered: a change made while unwatched is never reported, even if the window is
    // watched later.
    std::set<DesktopWindow> watched;
    // Counts each read through the DesktopReader methods, including one that ends in WindowGone;
    // watch() is not counted.
    int reads = 0;
    // Destroyed at the moment its title is read, as a window that closes
    // while it is being read.
    DesktopWindow vanishOnTitleRead = 0;
    // Must point to the cache before deliver() runs a queued event; the queued calls look it up at
    // that moment, so changes may be queued earlier.
    ForegroundCache *events = nullptr;

    // ---- what the user and the window manager do --------------------------
    void startWindowManager(DesktopWindow check)
    {
        windows[check].check = check;
        checkOnRoot = check;
        rootChanged(DesktopProperty::supportingWmCheck);
    }
    // Killed: the check window goes, the root keeps its properties.
    void killWindowManager() { destroy(checkOnRoot); }
    void open(DesktopWindow id, std::string title) { windows[id].title = std::move(title); }
    void activate(DesktopWindow id)
    {
        active = id;
        rootChanged(DesktopProperty::activeWindow);
    }
    void retitle(DesktopWindow id, std::string title)
    {
        windows[id].title = std::move(title);
        changed(id, DesktopProperty::title);
    }
    void maximise(DesktopWindow id, bool on)
    {
        windows[id].maximised = on;
        changed(id, DesktopProperty::state);
    }
    void makeDesktopType(DesktopWindow id)
    {
        windows[id].desktopType = true;
        changed(id, DesktopProperty::windowType);
    }
    void destroy(DesktopWindow id)
    {
        windows[id].alive = false;
        // The id stays in `watched`; taking it out is left to a later watch(id, false).
        if (watched.count(id)) pending.push_back([this, id] { return events->windowDestroyed(id); });
    }
    // Events reach the cache later than the change, in order. True when
    // the cache took any of them as a change of its answer.
    bool deliver()
    {
        bool changed = false;
        // The event is called on the left of `||`, so that an earlier true does not skip it. The
        // queued calls must not queue more, since growing the vector would invalidate this loop.
        for (auto &event : pending) changed = event() || changed;
        pending.clear();
        return changed;
    }

    // ---- DesktopReader ----------------------------------------------------
    DesktopWindow supportingWmCheck() override { return ++reads, checkOnRoot; }
    // The comma operator counts the read and then yields the value. A property of the root can be
    // read even when the window it names is gone.
    DesktopWindow activeWindow() override { return ++reads, active; }
    DesktopWindow checkOfCheckWindow(DesktopWindow check) override { return live(check).check; }
    bool isDesktopType(DesktopWindow id) override { return live(id).desktopType; }
    std::string title(DesktopWindow id) override
    {
        if (id == vanishOnTitleRead) {
            // Cleared first, so that the window vanishes on one read only. destroy() then marks it
            // dead, and live() below throws WindowGone in the middle of the caller's reading.
            vanishOnTitleRead = 0;
            destroy(id);
        }
        return live(id).title;
    }
    bool maximised(DesktopWindow id) override { return live(id).maximised; }
    void watch(DesktopWindow id, bool on) override
    {
        // Watching a dead or unknown window does nothing and raises no error. The count() comes
        // before the lookup because operator[] would create a living window for an unknown id.
        if (on && windows.count(id) && windows[id].alive) watched.insert(id);
        if (!on) watched.erase(id);
    }

private:
    // Fails as a read of a vanished window does, for ids never opened (0 among them) as well as
    // for destroyed ones. The read is counted before the check.
    Window &live(DesktopWindow id)
    {
        ++reads;
        auto found = windows.find(id);
        if (found == windows.end() || !found->second.alive) throw platform::WindowGone{platform::badWindowError};
        return found->second;
    }
    void rootChanged(DesktopProperty property)
    {
        // Queued without looking at `watched`: events of the root arrive whether or not the cache
        // has asked for any window.
        pending.push_back([this, property] { return events->propertyChanged(rootWindow, true, property); });
    }
    void changed(DesktopWindow id, DesktopProperty property)
    {
        if (watched.count(id))
            pending.push_back([this, id, property] { return events->propertyChanged(id, false, property); });
    }

    std::vector<std::function<bool()>> pending;
};

// Turns an answer into one string, so that cached, fresh and expected answers compare directly and
// a failure prints readably: a maximised window titled Editor gives "Editor" in quotes followed by
// the word maximised.
std::string describe(const std::optional<ForegroundWindow> &answer)
{
    if (!answer) return "no foreground window";
    return "\"" + answer->title + "\"" + (answer->maximised ? " maximised" : "");
}

// One change and the answer it must lead to. The steps share one desktop, so each starts from what
// the earlier ones left.
struct Step {
    const char *name;
    std::function<void(FakeDesktop &)> change;
    const char *expected;  // the answer, as describe() writes it
};

// The order matters. Window 20 is retitled and unmaximised while 30 is active, and the step that
// activates it again expects plain "Editor": an answer kept from before would still say "Editor -
// notes.txt" maximised. Likewise the title "Gone", set while no window manager runs, must show
// once the new one starts.
const Step steps[] = {
    {"no window manager yet", [](FakeDesktop &) {}, "no foreground window"},
    {"the window manager starts", [](FakeDesktop &d) { d.startWindowManager(10); }, "no foreground window"},
    {"a window is activated", [](FakeDesktop &d) { d.open(20, "Editor"); d.activate(20); }, "\"Editor\""},
    {"its title changes", [](FakeDesktop &d) { d.retitle(20, "Editor - notes.txt"); }, "\"Editor - notes.txt\""},
    {"it is maximised", [](FakeDesktop &d) { d.maximise(20, true); }, "\"Editor - notes.txt\" maximised"},
    {"another window is activated", [](FakeDesktop &d) { d.open(30, "Scrivlet"); d.activate(30); }, "\"Scrivlet\""},
    {"the first window changes while inactive",
     [](FakeDesktop &d) { d.retitle(20, "Editor"); d.maximise(20, false); }, "\"Scrivlet\""},
    {"the first window is active again", [](FakeDesktop &d) { d.activate(20); }, "\"Editor\""},
    {"the desktop is activated",
     [](FakeDesktop &d) { d.open(40, "Desktop"); d.makeDesktopType(40); d.activate(40); }, "no foreground window"},
    {"no window is active", [](FakeDesktop &d) { d.activate(0); }, "no foreground window"},
    {"a dialog is activated", [](FakeDesktop &d) { d.open(50, "Choose a note:"); d.activate(50); },
     "\"Choose a note:\""},
    {"the active dialog is destroyed, and still named",
     [](FakeDesktop &d) { d.destroy(50); }, "no foreground window"},
    {"the window manager names another", [](FakeDesktop &d) { d.activate(30); }, "\"Scrivlet\""},
    {"a window closes while its title is read",
     [](FakeDesktop &d) { d.open(60, "Confirmation"); d.vanishOnTitleRead = 60; d.activate(60); },
     "no foreground window"},
    {"the window manager moves on", [](FakeDesktop &d) { d.activate(20); }, "\"Editor\""},
    {"the window manager is killed", [](FakeDesktop &d) { d.killWindowManager(); }, "no foreground window"},
    {"the active window changes title meanwhile", [](FakeDesktop &d) { d.retitle(20, "Gone"); },
     "no foreground window"},
    {"a new window manager starts", [](FakeDesktop &d) { d.startWindowManager(11); }, "\"Gone\""},
};

TEST(ForegroundCacheTest, AnswersAsAFreshReadAfterEveryChange)
{
    FakeDesktop desktop;
    ForegroundCache cache(desktop);
    desktop.events = &cache;
    // The answer before any change, against which the first step's report is judged.
    std::string previous = describe(cache.answer());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change(desktop);
        bool reported = desktop.deliver();
        const auto cached = cache.answer();
        // deliver() stands on the left so that it runs even when `reported` is already true;
        // otherwise the destruction would stay queued into the next step.
        reported = desktop.deliver() || reported;  // a read can destroy a window
        EXPECT_EQ(describe(cached), step.expected);
        // The stacking tick waits for these reports: a new answer unreported
        // would leave the note placed for the old one.
        if (describe(cached) != previous) EXPECT_TRUE(reported) << "the answer changed unreported";
        previous = describe(cached);
        // Goes to the desktop past the cache, so a wrong value in the table and a stale cache fail
        // separately.
        EXPECT_EQ(describe(platform::readForeground(desktop)), describe(cached));

        // Reset after the fresh read above, which counts too; from here a single read by the cache
        // fails the step.
        desktop.reads = 0;
        EXPECT_EQ(describe(cache.answer()), step.expected);
        EXPECT_EQ(desktop.reads, 0) << "an answer with nothing changed read the desktop";
    }
}

// A running window manager (check window 10) with two windows, 20 active
// and 30 not, and a cache that has answered once.
class TwoWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        desktop.events = &cache;
        desktop.startWindowManager(10);
        desktop.open(20, "One");
        desktop.open(30, "Two");
        desktop.activate(20);
        desktop.deliver();
        cache.answer();
    }
    // Declared before the cache, which is constructed from it and must be destroyed first.
    FakeDesktop desktop;
    ForegroundCache cache{desktop};
};

TEST_F(TwoWindowsTest, WatchesOnlyTheActiveWindowAndTheCheckWindow)
{
    // The sets are compared whole: 30 is open but must be absent, and after the switch 20 must
    // have been dropped, not merely 30 added.
    EXPECT_EQ(desktop.watched, (std::set<DesktopWindow>{10, 20}));
    desktop.activate(30);
    desktop.deliver();
    cache.answer();
    EXPECT_EQ(desktop.watched, (std::set<DesktopWindow>{10, 30}));
}

TEST_F(TwoWindowsTest, OnlyEventsAboutTheAnswerReportAChange)
{
    // The events go straight to the cache, past the fake's queue, which would hold back those of
    // the unwatched window 30. Nothing asks for an answer between rows, so the rows expecting no
    // report come first, while the answer from SetUp still stands.
    const struct {
        const char *name;
        std::function<bool()> event;
        bool reported;
    } events[] = {
        {"another root property", [&] { return cache.propertyChanged(rootWindow, true, DesktopProperty::other); }, false},
        {"another property of the active window",
         [&] { return cache.propertyChanged(20, false, DesktopProperty::other); }, false},
        {"the title of an inactive window", [&] { return cache.propertyChanged(30, false, DesktopProperty::title); }, false},
        {"an inactive window destroyed", [&] { return cache.windowDestroyed(30); }, false},
        {"the title of the active window", [&] { return cache.propertyChanged(20, false, DesktopProperty::title); }, true},
        {"the state of the active window", [&] { return cache.propertyChanged(20, false, DesktopProperty::state); }, true},
        {"the type of the active window",
         [&] { return cache.propertyChanged(20, false, DesktopProperty::windowType); }, true},
        {"the active window on the root",
         [&] { return cache.propertyChanged(rootWindow, true, DesktopProperty::activeWindow); }, true},
        {"the check window on the root",
         [&] { return cache.propertyChanged(rootWindow, true, DesktopProperty::supportingWmCheck); }, true},
        {"the active window destroyed", [&] { return cache.windowDestroyed(20); }, true},
        {"the check window destroyed", [&] { return cache.windowDestroyed(10); }, true},
    };
    for (const auto &e : events) EXPECT_EQ(e.event(), e.reported) << e.name;
}

TEST(ForegroundCacheTest, AnXErrorOtherThanAVanishedWindowIsReported)
{
    struct Failing : FakeDesktop {
        // Throws the same type as a vanished window but with another code, so the cache has to
        // tell the two apart by the code: this one must reach the caller as an error rather than
        // as "no foreground window".
        std::string title(DesktopWindow) override { throw platform::WindowGone{8}; }  // BadMatch
    } desktop;
    ForegroundCache cache(desktop);
    desktop.events = &cache;
    desktop.startWindowManager(10);
    desktop.open(20, "One");
    desktop.activate(20);
    desktop.deliver();
    try {
        cache.answer();
        // FAIL() records the failure and returns from the test, so reaching this line means that
        // answer() swallowed the error.
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "cannot read the foreground window: X error 8");
    }
}

}  // namespace
