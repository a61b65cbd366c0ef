#include "app/cursor_blink.hpp"

#include "app/commands.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"

#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *bindingTag = "CursorBlink";

// The resting cursor's state: a part of the note window.
struct Blink {
    Clock::time_point lastInput{};
    tk::Obj offTime;       // the text area's own blink, given back on the next key
    bool resting = false;
    std::string timer;     // the pending `cursorRest`, if any
};

void armRest(Blink &blink, Clock::duration after)
{
    const long long milliseconds = std::chrono::ceil<std::chrono::milliseconds>(after).count();
    blink.timer = tk::call({"after", milliseconds, commands::cursorRest.name}).str();
}

}  // namespace

void installCursorBlink(NoteWindow &window)
{
    Blink &blink = window.part<Blink>();
    blink = Blink();
    blink.offTime = tk::call({widgets::notes, "cget", "-insertofftime"});
    std::vector<tk::Obj> tags = tk::call({"bindtags", widgets::notes}).elements();
    tags.insert(tags.begin(), bindingTag);
    tk::call({"bindtags", widgets::notes, tk::Obj::list(tags)});
    for (const char *event : {"<KeyPress>", "<ButtonPress>", "<FocusIn>"})
        tk::call({"bind", bindingTag, event, commands::cursorAwake.name});
    cursorAwake(window, {});
}

tk::Obj cursorAwake(NoteWindow &window, const tk::Args &)
{
    Blink &blink = window.part<Blink>();
    blink.lastInput = Clock::now();
    if (blink.resting) {
        tk::call({widgets::notes, "configure", "-insertofftime", blink.offTime});
        blink.resting = false;
    }
    // One pending check at a time: keys only move the time it compares with.
    if (blink.timer.empty()) armRest(blink, cursorBlinkTime);
    return {};
}

tk::Obj cursorRest(NoteWindow &window, const tk::Args &)
{
    Blink &blink = window.part<Blink>();
    blink.timer.clear();
    const Clock::duration left = blink.lastInput + cursorBlinkTime - Clock::now();
    if (left > Clock::duration::zero()) {
        armRest(blink, left);
        return {};
    }
    // With no off time the text area shows its cursor and stops its timer.
    tk::call({widgets::notes, "configure", "-insertofftime", 0});
    blink.resting = true;
    return {};
}
