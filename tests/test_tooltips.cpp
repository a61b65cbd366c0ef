// Tooltips on the image buttons: shown next to the pointer once it rests on
// a button, gone when it leaves or presses; the hover images and the
// keyboard focus stay as they were.
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <chrono>

namespace {

using namespace std::chrono_literals;

class TooltipTest : public NoteWindowTest {
protected:
    // Handles the toolkit's events until `condition` holds.
    static bool pumpUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 15s)
    {
        return waitUntil([&] {
            update();
            return condition();
        }, timeout);
    }

    static bool tooltipShown()
    {
        return tk::call({"winfo", "exists", ".tooltip"}).toBool() &&
               tk::call({"winfo", "ismapped", ".tooltip"}).toBool();
    }

    static std::pair<long long, long long> centreOf(const char *widget)
    {
        return {tk::call({"winfo", "rootx", widget}).toInt() + tk::call({"winfo", "width", widget}).toInt() / 2,
                tk::call({"winfo", "rooty", widget}).toInt() + tk::call({"winfo", "height", widget}).toInt() / 2};
    }

    static void movePointer(long long x, long long y)
    {
        shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    }

    // Without waiting: the pointer may be there already.
    static void movePointerAway() { shell("xdotool mousemove 5 5"); }
};

TEST_F(TooltipTest, ShowsWhatTheButtonDoesAfterTheRestAndGoesOnLeaving)
{
    struct Case {
        const char *button;
        const char *text;
        const char *hoverImage;
        const char *normalImage;
    };
    const Case cases[] = {
        {widgets::bold, "Bold (Ctrl+B)", "boldButtonImageAfter", "boldButtonImage"},
        {widgets::openlink, "Open the selected link (Ctrl+O)", "linkButtonImageAfter", "linkButtonImage"},
        {widgets::menu, "Menu", "menuButtonImageAfter", "menuButtonImage"},
    };
    // Under load the window manager may map and place the window a while
    // after it was asked to: the buttons' places count only from then on.
    ASSERT_TRUE(pumpUntil([] { return tk::call({"winfo", "viewable", widgets::bold}).toBool(); }));
    // The focus starts in the text area (a window manager may hand it over
    // a moment later on a busy machine).
    ASSERT_TRUE(pumpUntil([] {
        if (tk::call({"focus"}).str() != widgets::notes) tk::call({"focus", "-force", widgets::notes});
        return tk::call({"focus"}).str() == widgets::notes;
    }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        movePointerAway();
        ASSERT_TRUE(pumpUntil([] { return !tooltipShown(); }));
        const auto [x, y] = centreOf(c.button);
        const auto entered = std::chrono::steady_clock::now();
        movePointer(x, y);
        EXPECT_TRUE(pumpUntil([&] { return cget(c.button, "-image") == c.hoverImage; }));
        ASSERT_TRUE(pumpUntil(tooltipShown));
        // Not before the pointer has rested.
        EXPECT_GE(std::chrono::steady_clock::now() - entered, 600ms);
        EXPECT_EQ(cget(".tooltip.text", "-text"), c.text);
        // Next to the pointer, below and to the right.
        const long long tipX = tk::call({"winfo", "rootx", ".tooltip"}).toInt();
        const long long tipY = tk::call({"winfo", "rooty", ".tooltip"}).toInt();
        EXPECT_GT(tipX, x - 200);
        EXPECT_LE(tipX, x + 40);
        EXPECT_GT(tipY, y);
        EXPECT_LE(tipY, y + 40);
        EXPECT_EQ(cget(c.button, "-image"), c.hoverImage);
        EXPECT_EQ(tk::call({"focus"}).str(), widgets::notes);

        movePointerAway();
        EXPECT_TRUE(pumpUntil([] { return !tooltipShown(); }));
        EXPECT_EQ(cget(c.button, "-image"), c.normalImage);
        EXPECT_EQ(tk::call({"focus"}).str(), widgets::notes);
    }
}

TEST_F(TooltipTest, APressHidesIt)
{
    update();
    movePointerAway();
    const auto [x, y] = centreOf(widgets::bullet);
    movePointer(x, y);
    ASSERT_TRUE(pumpUntil(tooltipShown));
    testing::internal::CaptureStderr();  // the bullet command finds nothing selected
    shell("xdotool click 1");
    EXPECT_TRUE(pumpUntil([] { return !tooltipShown(); }));
    // Resting on after the press does not bring it back.
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        update();
        ASSERT_FALSE(tooltipShown());
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(TooltipTest, LeavingBeforeTheRestShowsNothing)
{
    update();
    movePointerAway();
    const auto [x, y] = centreOf(widgets::italic);
    movePointer(x, y);
    movePointerAway();
    // Longer than the rest would have been.
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        update();
        ASSERT_FALSE(tooltipShown());
    }
}

}  // namespace
