/*
 * Shows the view's position as a plain frame placed over the text area: building it registers
 * noteScrolled as the -yscrollcommand, and each report then places, resizes or hides that frame.
 */
#include "app/scroll_indicator.hpp"

#include "app/commands.hpp"
#include "app/display_scale.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"

#include <algorithm>

namespace {

constexpr int barWidth = 4;
constexpr int edgeGap = 2;     // between the bar and the text area's right edge
constexpr int shortestBar = 12;

}  // namespace

void buildScrollIndicator(const NoteWindow &window)
{
    tk::call({"frame", widgets::scrollIndicator, "-width", scaledPixels(barWidth), "-background",
              window.theme().colour, "-borderwidth", 0, "-highlightthickness", 0, "-cursor",
              tk::call({widgets::notes, "cget", "-cursor"})});
    tk::call({widgets::notes, "configure", "-yscrollcommand", commands::noteScrolled.name});
}

tk::Obj noteScrolled(const tk::Args &args)
{
    const double first = std::clamp(args[0].toDouble(), 0.0, 1.0);
    // Clamping from first upwards keeps the visible share from going negative.
    const double last = std::clamp(args[1].toDouble(), first, 1.0);
    if (first <= 0.0 && last >= 1.0) {
        tk::call({"place", "forget", widgets::scrollIndicator});
        return {};
    }
    // In pixels, so that the bar of a very long note stays long enough to see.
    long long height = tk::call({"winfo", "height", widgets::notes}).toInt();
    // Tk reports a height of 1 before the widget is laid out, so the requested height stands in.
    if (height <= 1) height = tk::call({"winfo", "reqheight", widgets::notes}).toInt();
    const long long length = std::min(height, std::max<long long>(scaledPixels(shortestBar),
                                                                  static_cast<long long>((last - first) * height)));
    // Keeps a lengthened bar inside the area: at height 400, view 0.98 to 1.0 and a 12-pixel
    // minimum, top is 388, not 392.
    const long long top = std::min(height - length, static_cast<long long>(first * height));
    tk::call({"place", widgets::scrollIndicator, "-in", widgets::notes, "-relx", 1.0, "-x", -scaledPixels(edgeGap),
              "-anchor", "ne", "-y", top, "-width", scaledPixels(barWidth), "-height", length});
    return {};
}
