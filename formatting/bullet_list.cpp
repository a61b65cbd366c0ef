// The list toggle: puts a bullet prefix before the selected text and after
// every line break in it, or takes every prefix out again. The first
// selected character decides: it carries "bullet" when the text is a list.
//
// Both directions edit the text in place: only the prefixes go in or out,
// so the selected characters keep their tags and the pictures among them
// stay where they are. Every position comes from the text area, and each
// prefix costs one insert or one delete there, so a long list takes time in
// proportion to its length.
//
// Return and Backspace keep a list going the way a word processor does:
// Return in an item starts the next one, Return on an empty item ends the
// list, Backspace just after a bullet takes it off.
#include "note/widgets.hpp"
#include "formatting/commands.hpp"
#include "formatting/selection.hpp"
#include "note/tag_names.hpp"
#include "platform/tcl.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tab, U+2022 BULLET, two spaces.
constexpr std::string_view bulletPrefix = "\t\u2022  ";

const char *const notes = widgets::notes;

// Two marks bound the text being rewritten: the left one stays before a
// prefix inserted at the start, the right one moves past a prefix inserted
// at the end, so together they always span exactly the new text.
constexpr const char *newTextStart = "bulletListNewTextStart";
constexpr const char *newTextEnd = "bulletListNewTextEnd";

bool compare(const tk::Obj &left, const char *op, const tk::Obj &right)
{
    return tk::call({notes, "compare", left, op, right}).toBool();
}

// The line number of a normalised "L.C" index, as the text area gave it.
long lineOf(const tk::Obj &index)
{
    const std::string text = index.str();
    return std::stol(text.substr(0, text.find('.')));
}

std::string lineStart(long line)
{
    return std::to_string(line) + ".0";
}

// What a run of the toggle works on. Made from the selection, which it
// then clears: the selected characters stay, but nothing is selected
// afterwards, as when the selection was replaced.
class Rewrite {
public:
    Rewrite()
    {
        // The text area's last line break can be selected, but it is never
        // deleted and nothing can follow it (see bullet()).
        holdsLastLineBreak_ = compare("sel.last", "==", "end");
        cursorInside_ = compare("insert", ">=", "sel.first") && compare("insert", "<=", "sel.last");
        setMark(newTextStart, "sel.first", "left");
        setMark(newTextEnd, "sel.last", "right");
        tk::call({notes, "tag", "remove", "sel", "1.0", "end"});
    }
    ~Rewrite()
    {
        try {
            tk::call({notes, "mark", "unset", newTextStart, newTextEnd});
        } catch (const tk::TclError &) {
            // The marks only go away with the text area itself.
        }
    }
    Rewrite(const Rewrite &) = delete;
    Rewrite &operator=(const Rewrite &) = delete;

    void bullet()
    {
        // A selection that runs to the note's end ends, for the marks, just
        // before the text area's own last line break, and an empty last line
        // there (the text ends with a line break) stays without a bullet:
        // bulleting the whole note adds no empty item after the last one.
        const long firstLine = lineOf(tk::call({notes, "index", newTextStart}));
        long lastLine = firstLine;
        if (holdsLastLineBreak_) {
            tk::call({notes, "mark", "set", newTextEnd, "end-1c"});
            lastLine = lineOf(tk::call({notes, "index", newTextEnd}));
            if (lastLine > firstLine && compare(newTextEnd, "==", "end-1c linestart")) --lastLine;
        } else {
            lastLine = lineOf(tk::call({notes, "index", newTextEnd}));
        }
        // A prefix holds no line break, so the line numbers stay put.
        insertPrefix(newTextStart);
        for (long line = firstLine + 1; line <= lastLine; ++line) insertPrefix(lineStart(line));
        tk::call({notes, "tag", "add", bulletTag, newTextStart, newTextEnd});
        // The text area's own last line break comes after the new text.
        if (holdsLastLineBreak_) tk::call({notes, "tag", "remove", bulletTag, "end-1c", "end"});
        finish();
    }

    void unbullet()
    {
        const std::vector<Range> prefixes = prefixesInside();
        // Walked from the end, so the earlier positions stay valid.
        for (auto prefix = prefixes.rbegin(); prefix != prefixes.rend(); ++prefix) {
            if (prefix->holdsPicture)
                deleteTextOf(*prefix);
            else
                tk::call({notes, "delete", prefix->first, prefix->last});
        }
        tk::call({notes, "tag", "remove", bulletTag, newTextStart, newTextEnd});
        finish();
    }

private:
    struct Range {
        tk::Obj first, last;
        bool holdsPicture = false;
    };

    static void setMark(const char *mark, const tk::Obj &at, const char *gravity)
    {
        tk::call({notes, "mark", "set", mark, at});
        tk::call({notes, "mark", "gravity", mark, gravity});
    }

    static void insertPrefix(const tk::Obj &at)
    {
        tk::call({notes, "insert", at, tk::Obj(bulletPrefix)});
    }

    // Every bullet prefix that lies wholly between the marks, in text order.
    // The text area's search skips pictures, as the selected text did, so a
    // prefix with a picture inside it counts too; it then spans more index
    // positions than the prefix has characters.
    static std::vector<Range> prefixesInside()
    {
        const char *const spansVariable = "::scrivletBulletPrefixSpans";
        const std::vector<tk::Obj> starts =
            tk::call({notes, "search", "-all", "-exact", "-count", spansVariable, "--",
                      tk::Obj(bulletPrefix), newTextStart, newTextEnd}).elements();
        if (starts.empty()) return {};
        const std::vector<tk::Obj> spans = tk::call({"set", spansVariable}).elements();
        tk::call({"unset", spansVariable});
        const long long plainSpan = tk::call({"string", "length", tk::Obj(bulletPrefix)}).toInt();
        std::vector<Range> ranges;
        ranges.reserve(starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            const long long span = spans.at(i).toInt();
            ranges.push_back({starts[i], starts[i].str() + " + " + std::to_string(span) + " indices", span != plainSpan});
        }
        // The search also reports a prefix that begins inside the selection
        // and ends after it; only the last one can.
        if (compare(ranges.back().last, ">", newTextEnd)) ranges.pop_back();
        return ranges;
    }

    // Deletes the characters of `range` and keeps the pictures among them.
    static void deleteTextOf(const Range &range)
    {
        const std::vector<tk::Obj> dump =
            tk::call({notes, "dump", "-text", "-image", range.first, range.last}).elements();
        // Triples of kind, value and index; a text piece runs up to the next
        // item or to the end of the range.
        std::vector<Range> pieces;
        for (size_t i = 0; i + 2 < dump.size(); i += 3) {
            if (dump[i].str() != "text") continue;
            pieces.push_back({dump[i + 2], i + 5 < dump.size() ? dump[i + 5] : range.last});
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
            tk::call({notes, "delete", piece->first, piece->last});
    }

    void finish()
    {
        // A cursor inside the selection ends just after the new text.
        if (cursorInside_) tk::call({notes, "mark", "set", "insert", newTextEnd});
    }

    bool holdsLastLineBreak_ = false;
    bool cursorInside_ = false;
};

// ---- Return and Backspace in a list --------------------------------------

// The prefix's length in text indices, as Tcl counts its characters.
long long prefixIndices()
{
    static const long long length = tk::call({"string", "length", bulletPrefix}).toInt();
    return length;
}

// The index just after the bullet prefix that begins `line`.
std::string itemStartOf(long line) { return lineStart(line) + " + " + std::to_string(prefixIndices()) + " indices"; }

// The line of the cursor when it stands in a list item: the line begins
// with a bullet prefix that carries "bullet", as the toggle makes it, and
// the cursor stands after that prefix. A selection that holds the cursor
// is the text area's own to replace, so there is no item then.
std::optional<long> itemLineAtCursor()
{
    if (!tk::call({notes, "tag", "nextrange", "sel", "1.0", "end"}).str().empty() &&
        compare("sel.first", "<=", "insert") && compare("sel.last", ">=", "insert"))
        return std::nullopt;
    const long line = lineOf(tk::call({notes, "index", "insert"}));
    const std::string start = lineStart(line);
    const std::string itemStart = itemStartOf(line);
    if (tk::call({notes, "get", start, itemStart}).str() != bulletPrefix) return std::nullopt;
    const std::vector<tk::Obj> tags = tk::call({notes, "tag", "names", start}).elements();
    if (std::none_of(tags.begin(), tags.end(), [](const tk::Obj &tag) { return tag.str() == bulletTag; }))
        return std::nullopt;
    if (!compare("insert", ">=", itemStart)) return std::nullopt;
    return line;
}

// The change, with the cursor kept in view. Each run is one undo step of
// its own: the command rows of Return and Backspace say so.
template <typename Change>
void changeInView(Change change)
{
    change();
    tk::call({notes, "see", "insert"});
}

// Takes the bullet off `line`: its prefix goes, and its text and line
// break no longer carry "bullet", so what is typed there is plain again.
void endItem(long line)
{
    tk::call({notes, "delete", lineStart(line), itemStartOf(line)});
    tk::call({notes, "tag", "remove", bulletTag, lineStart(line), lineStart(line) + " lineend + 1c"});
}

}  // namespace

// Return in a list item: the rest of the line goes to a new item; Return
// on an item with nothing after its bullet ends the list there instead.
tk::Obj formatting::listReturn(const tk::Args &)
{
    const std::optional<long> line = itemLineAtCursor();
    if (!line) return {};
    if (compare(itemStartOf(*line), "==", lineStart(*line) + " lineend")) {
        changeInView([&] { endItem(*line); });
        return tk::breakResult();
    }
    changeInView([] {
        const tk::Obj at = tk::call({notes, "index", "insert"});
        std::string lineBreakAndPrefix = "\n";
        lineBreakAndPrefix += bulletPrefix;
        // As the toggle puts a prefix in: it takes what surrounds it, then "bullet".
        tk::call({notes, "insert", at, lineBreakAndPrefix});
        const std::string after = at.str() + " + " + std::to_string(1 + prefixIndices()) + " indices";
        tk::call({notes, "tag", "add", bulletTag, at, after});
        tk::call({notes, "mark", "set", "insert", after});
    });
    return tk::breakResult();
}

// Backspace just after an item's bullet takes the bullet off that line.
tk::Obj formatting::listBackspace(const tk::Args &)
{
    const std::optional<long> line = itemLineAtCursor();
    if (!line || !compare("insert", "==", itemStartOf(*line))) return {};
    changeInView([&] { endItem(*line); });
    return tk::breakResult();
}

tk::Obj formatting::bulletList(const tk::Args &)
{
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected(formatting::commands::bulletList.name);
        return tk::breakResult();
    }
    const bool isList = formatting::selectionStartCarries(bulletTag);
    Rewrite rewrite;
    if (isList)
        rewrite.unbullet();
    else
        rewrite.bullet();
    return tk::breakResult();
}
