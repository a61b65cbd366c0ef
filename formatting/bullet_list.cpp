// The list toggle: puts a bullet prefix before the selected text and after
// every line break in it, or takes every prefix out again. The first
// selected character decides: it carries "bullet" when the text is a list.
//
// Both directions edit the text in place: only the prefixes go in or out,
// so the selected characters keep their tags and the pictures among them
// stay where they are. Every position comes from the text area, and each
// prefix costs one insert or one delete there, so a long list takes time in
// proportion to its length.
#include "note/widgets.hpp"
#include "formatting/commands.hpp"
#include "formatting/selection.hpp"
#include "note/tag_names.hpp"
#include "platform/tcl.hpp"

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
        // One run is one step of undo, apart from the typing before it and
        // whatever comes after (see finish()).
        tk::call({notes, "edit", "separator"});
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
        // A selection that holds the last line break ends, for the marks,
        // just before it; a line break and a prefix go in there, so the text
        // reads as if a prefix had followed the selected line break.
        if (holdsLastLineBreak_) tk::call({notes, "mark", "set", newTextEnd, "end-1c"});
        const long firstLine = lineOf(tk::call({notes, "index", newTextStart}));
        const long lastLine = lineOf(tk::call({notes, "index", newTextEnd}));
        // A prefix holds no line break, so the line numbers stay put.
        insertPrefix(newTextStart);
        for (long line = firstLine + 1; line <= lastLine; ++line) insertPrefix(lineStart(line));
        if (holdsLastLineBreak_) {
            std::string lineBreakAndPrefix = "\n";
            lineBreakAndPrefix += bulletPrefix;
            tk::call({notes, "insert", newTextEnd, lineBreakAndPrefix});
        }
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
        tk::call({notes, "edit", "separator"});
    }

    bool holdsLastLineBreak_ = false;
    bool cursorInside_ = false;
};

}  // namespace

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
