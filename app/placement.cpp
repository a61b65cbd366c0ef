/*
 * Reads and writes a window's corner as text, and moves that corner onto the monitors in use now.
 * parsePlace and placeText are inverses; placeOnMonitors clamps the corner to each monitor in turn
 * through clampStart and keeps the nearest result.
 */
#include "app/placement.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

std::optional<NotePlace> parsePlace(const std::string &text)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    NotePlace place;
    // The whole range must be consumed, so "1,2,3", spaces, a leading plus sign, an empty half and
    // a number too large for int are refused.
    auto number = [](const char *first, const char *last, int &value) {
        const auto [end, error] = std::from_chars(first, last, value);
        return error == std::errc() && end == last && first != last;
    };
    if (!number(text.data(), text.data() + comma, place.x) ||
        !number(text.data() + comma + 1, text.data() + text.size(), place.y))
        return std::nullopt;
    return place;
}

std::string placeText(NotePlace place) { return std::to_string(place.x) + "," + std::to_string(place.y); }

namespace {

// The nearest start within [low, low + room - size]; the low end when the
// size does not fit.
long long clampStart(long long start, long long size, long long low, long long room)
{
    // A width of 800 on a monitor from 0 to 1920 gives 1120, so a start of 1500 becomes 1120.
    const long long high = low + room - size;
    if (high < low) return low;
    return std::clamp(start, low, high);
}

}  // namespace

NotePlace placeOnMonitors(NotePlace place, int width, int height, const std::vector<platform::ScreenArea> &monitors)
{
    std::optional<NotePlace> best;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const platform::ScreenArea &monitor : monitors) {
        const long long x = clampStart(place.x, width, monitor.x, monitor.width);
        const long long y = clampStart(place.y, height, monitor.y, monitor.height);
        const long long dx = x - place.x, dy = y - place.y;
        const long long distance = dx * dx + dy * dy;
        // A window already wholly on a monitor scores 0 and stays put; on a tie the earlier
        // monitor wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = NotePlace{static_cast<int>(x), static_cast<int>(y)};
        }
    }
    return best.value_or(place);
}
