// Links under the pointer: Ctrl+click opens the whole link there, and while
// Ctrl is held the pointer turns into a hand over link text.
#include "formatting/commands.hpp"
#include "note/tag_names.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"

#include <optional>
#include <string>

namespace {

constexpr long long controlMask = 4;  // the Control bit of an event's modifier state
constexpr const char *linkCursor = "hand2";

struct Range {
    std::string first;
    std::string last;
};

// The link under the point (x, y) of the text area: the whole stretch of
// `link` text around the character there. Nothing when the point is not on
// a character, or that character is no link.
std::optional<Range> linkAt(const tk::Obj &x, const tk::Obj &y)
{
    const long long pointX = x.toInt(), pointY = y.toInt();
    const std::string at = "@" + std::to_string(pointX) + "," + std::to_string(pointY);
    const tk::Obj index = tk::call({widgets::notes, "index", at});
    // "@x,y" names the nearest character; only one under the point counts.
    const std::vector<tk::Obj> box = tk::call({widgets::notes, "bbox", index}).elements();
    if (box.size() != 4) return std::nullopt;
    const long long left = box[0].toInt(), top = box[1].toInt();
    if (pointX < left || pointX >= left + box[2].toInt() || pointY < top || pointY >= top + box[3].toInt())
        return std::nullopt;
    bool isLink = false;
    for (const tk::Obj &tag : tk::call({widgets::notes, "tag", "names", index}).elements())
        isLink = isLink || tag.str() == linkTag;
    if (!isLink) return std::nullopt;
    const std::vector<tk::Obj> range =
        tk::call({widgets::notes, "tag", "prevrange", linkTag, index.str() + "+1c"}).elements();
    if (range.size() != 2) return std::nullopt;
    return Range{range[0].str(), range[1].str()};
}

}  // namespace

namespace formatting {

// Ctrl+click: opens the link under the pointer, as the open-link command
// opens a selected one. Returns "break" when the click was on a link, so
// the text area does not also move its cursor there.
tk::Obj openLinkAt(const tk::Args &args)
{
    const std::optional<Range> link = linkAt(args[0], args[1]);
    if (!link) return {};
    openInWebBrowser(commands::openLinkAt.name, tk::call({widgets::notes, "get", link->first, link->last}).str());
    return tk::breakResult();
}

// The pointer moved, or Ctrl was pressed or let go: x and y in the text
// area, and the modifier state that now holds.
tk::Obj linkPointer(const tk::Args &args)
{
    const bool overLink = (args[2].toInt() & controlMask) && linkAt(args[0], args[1]);
    const bool showsHand = tk::call({widgets::notes, "cget", "-cursor"}).str() == linkCursor;
    if (overLink && !showsHand) {
        tk::call({widgets::notes, "configure", "-cursor", linkCursor});
    } else if (!overLink && showsHand) {
        // Back to the text area's own pointer, the option's default.
        const tk::Obj option = tk::call({widgets::notes, "configure", "-cursor"});
        tk::call({widgets::notes, "configure", "-cursor", option.elements().at(3)});
    }
    return {};
}

}  // namespace formatting
