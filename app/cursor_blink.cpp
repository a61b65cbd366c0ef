#include "app/cursor_blink.hpp"

#include "app/commands.hpp"
#include "note/widgets.hpp"

#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *bindingTag = "CursorBlink";

struct Blink {
    Clock::time_point lastInput{};
    tk::Obj offTime;       // the text area's own blink, given back on the next key
    bool resting = false;
    std::string timer;     // the pending `cursorRest`, if any
};
Blink blink;

void armRest(Clock::duration after)
{
    const long long milliseconds = std::chrono::ceil<std::chrono::milliseconds>(after).count();
    blink.timer = tk::call({"after", milliseconds, commands::cursorRest.name}).str();
}

}  // namespace

void installCursorBlink()
{
    blink = Blink();
    blink.offTime = tk::call({widgets::notes, "cget", "-insertofftime"});
    std::vector<tk::Obj> tags = tk::call({"bindtags", widgets::notes}).elements();
    tags.insert(tags.begin(), bindingTag);
    tk::call({"bindtags", widgets::notes, tk::Obj::list(tags)});
    for (const char *event : {"<KeyPress>", "<ButtonPress>", "<FocusIn>"})
        tk::call({"bind", bindingTag, event, commands::cursorAwake.name});
    cursorAwake({});
}

tk::Obj cursorAwake(const tk::Args &)
{
    blink.lastInput = Clock::now();
    if (blink.resting) {
        tk::call({widgets::notes, "configure", "-insertofftime", blink.offTime});
        blink.resting = false;
    }
    // One pending check at a time: keys only move the time it compares with.
    if (blink.timer.empty()) armRest(cursorBlinkTime);
    return {};
}

tk::Obj cursorRest(const tk::Args &)
{
    blink.timer.clear();
    const Clock::duration left = blink.lastInput + cursorBlinkTime - Clock::now();
    if (left > Clock::duration::zero()) {
        armRest(left);
        return {};
    }
    // With no off time the text area shows its cursor and stops its timer.
    tk::call({widgets::notes, "configure", "-insertofftime", 0});
    blink.resting = true;
    return {};
}
