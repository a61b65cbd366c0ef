#include "app/tooltips.hpp"

#include "app/buttons.hpp"
#include "app/commands.hpp"
#include "app/display_scale.hpp"
#include "note/note_window.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char *bindingTag = "Tooltip";
constexpr const char *tooltipWindow = ".tooltip";
constexpr const char *tooltipLabel = ".tooltip.text";
constexpr int restMilliseconds = 600;
// Where the tooltip sits from the pointer: below and to the right, clear
// of the pointer's own image.
constexpr int offsetX = 12;
constexpr int offsetY = 18;

// The button under the pointer, the pointer's place and the timer that
// shows the tooltip once the pointer rests: a part of the note window.
struct Pending {
    const ImageButton *button = nullptr;
    long long x = 0;
    long long y = 0;
    tk::Obj timer;
    bool shown = false;
};

const ImageButton *buttonAt(std::string_view path)
{
    for (const ImageButton &button : imageButtons)
        if (path == button.path) return &button;
    return nullptr;
}

void cancelTimer(Pending &pending)
{
    if (!pending.timer.empty()) tk::call({"after", "cancel", pending.timer});
    pending.timer = tk::Obj();
}

bool tooltipExists() { return tk::call({"winfo", "exists", tooltipWindow}).toBool(); }

// A borderless window the window manager leaves alone, which never takes
// the keyboard focus.
void createTooltipWindow()
{
    tk::call({"toplevel", tooltipWindow, "-class", "Tooltip", "-background", "#1c1c1c", "-borderwidth", 1,
              "-relief", "solid"});
    tk::call({"wm", "withdraw", tooltipWindow});
    tk::call({"wm", "overrideredirect", tooltipWindow, 1});
    tk::call({"label", tooltipLabel, "-background", "#1c1c1c", "-foreground", "white", "-font", "segoe_font_menu",
              "-padx", scaledPixels(5), "-pady", scaledPixels(2), "-borderwidth", 0});
    tk::call({"pack", tooltipLabel});
}

// Next to the pointer, kept on the screen.
void placeTooltip(const Pending &pending)
{
    tk::call({"update", "idletasks"});
    const long long width = tk::call({"winfo", "reqwidth", tooltipWindow}).toInt();
    const long long height = tk::call({"winfo", "reqheight", tooltipWindow}).toInt();
    const long long screenWidth = tk::call({"winfo", "screenwidth", tooltipWindow}).toInt();
    const long long screenHeight = tk::call({"winfo", "screenheight", tooltipWindow}).toInt();
    long long x = pending.x + scaledPixels(offsetX);
    long long y = pending.y + scaledPixels(offsetY);
    x = std::max(0LL, std::min(x, screenWidth - width));
    if (y + height > screenHeight) y = pending.y - height - scaledPixels(offsetY) / 2;
    tk::call({"wm", "geometry", tooltipWindow, "+" + std::to_string(x) + "+" + std::to_string(std::max(0LL, y))});
}

}  // namespace

void installTooltips(NoteWindow &window)
{
    window.part<Pending>() = Pending();
    for (const ImageButton &button : imageButtons) {
        std::vector<tk::Obj> tags = tk::call({"bindtags", button.path}).elements();
        tags.insert(tags.begin() + 1, bindingTag);  // after the button's own tag, before its class
        tk::call({"bindtags", button.path, tk::Obj::list(tags)});
    }
    tk::call({"bind", bindingTag, "<Enter>", bindingScript(commands::tooltipPointer, "%W %X %Y")});
    tk::call({"bind", bindingTag, "<Motion>", bindingScript(commands::tooltipPointer, "%W %X %Y")});
    tk::call({"bind", bindingTag, "<Leave>", commands::tooltipHide.name});
    tk::call({"bind", bindingTag, "<ButtonPress>", commands::tooltipHide.name});
}

tk::Obj tooltipPointer(NoteWindow &window, const tk::Args &args)
{
    Pending &pending = window.part<Pending>();
    const ImageButton *button = buttonAt(args[0].str());
    if (!button) return {};
    if (pending.shown && pending.button == button) return {};
    pending.button = button;
    pending.x = args[1].toInt();
    pending.y = args[2].toInt();
    // Every move starts the wait again: the tooltip comes once the pointer rests.
    cancelTimer(pending);
    pending.timer = tk::call({"after", restMilliseconds, commands::tooltipShow.name});
    return {};
}

tk::Obj tooltipHide(NoteWindow &window, const tk::Args &)
{
    Pending &pending = window.part<Pending>();
    cancelTimer(pending);
    pending.button = nullptr;
    if (pending.shown && tooltipExists()) tk::call({"wm", "withdraw", tooltipWindow});
    pending.shown = false;
    return {};
}

tk::Obj tooltipShow(NoteWindow &window, const tk::Args &)
{
    Pending &pending = window.part<Pending>();
    pending.timer = tk::Obj();
    if (!pending.button) return {};
    if (!tooltipExists()) createTooltipWindow();
    tk::call({tooltipLabel, "configure", "-text", pending.button->tooltip});
    placeTooltip(pending);
    tk::call({"wm", "deiconify", tooltipWindow});
    tk::call({"raise", tooltipWindow});
    pending.shown = true;
    return {};
}
