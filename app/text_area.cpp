// The text area's text and style runs, to and from a note document.
#include "app/text_area.hpp"

#include "note/tag_names.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

// The runs change only where a tag starts or ends, so one "dump -tag" over
// the range gives every place to look at. The names in a group are ordered
// as "tag names" lists them, lowest priority first.
std::vector<StyleRun> getTags(const std::string &start, const std::string &end)
{
    // Every tag, by priority, and the tags at `start` as the text area reports them.
    const std::vector<tk::Obj> allTags = tk::call({widgets::notes, "tag", "names"}).elements();
    std::unordered_map<std::string_view, size_t> rankOf;
    rankOf.reserve(allTags.size());
    for (size_t rank = 0; rank < allTags.size(); ++rank) rankOf.emplace(allTags[rank].tclView(), rank);
    const auto rank = [&](const tk::Obj &name) {
        const auto found = rankOf.find(name.tclView());
        if (found == rankOf.end())
            throw std::logic_error("tag \"" + name.str() + "\" is missing from the text area's tag list");
        return found->second;
    };

    std::vector<StyleRun> runs;
    std::vector<size_t> active;  // ranks of the tags on the current position, ascending
    {
        StyleRun first{start, "end", {}};
        for (const tk::Obj &name : tk::call({widgets::notes, "tag", "names", start}).elements()) {
            first.tags.push_back(name.str());
            active.push_back(rank(name));
        }
        std::sort(active.begin(), active.end());
        runs.push_back(std::move(first));
    }

    const std::string from = tk::call({widgets::notes, "index", start}).str();
    const std::string to = tk::call({widgets::notes, "index", end}).str();
    const tk::Obj dump = tk::call({widgets::notes, "dump", "-tag", from, to});
    const std::vector<tk::Obj> words = dump.elements();
    if (words.size() % 3 != 0) throw std::logic_error("the text area's dump is not made of triples");

    std::vector<size_t> previous = active;
    for (size_t i = 0; i < words.size();) {
        const std::string_view index = words[i + 2].tclView();
        // A dump up to "end" itself also reports the toggles there; that
        // position is past the range.
        if (index == to) break;
        // Apply every toggle at this position before comparing. Those at
        // `start` change nothing: its tags are already active.
        for (; i < words.size() && words[i + 2].tclView() == index; i += 3) {
            const size_t tag = rank(words[i + 1]);
            const auto place = std::lower_bound(active.begin(), active.end(), tag);
            const bool on = words[i].tclView() == "tagon";
            if (on && (place == active.end() || *place != tag)) active.insert(place, tag);
            if (!on && place != active.end() && *place == tag) active.erase(place);
        }
        if (active == previous) continue;

        std::string position(index);
        runs.back().end = position;
        StyleRun run{std::move(position), "end", {}};
        for (size_t tag : active) run.tags.push_back(allTags[tag].str());
        // A position without tags opens a run of one empty name.
        if (run.tags.empty()) run.tags.emplace_back();
        runs.push_back(std::move(run));
        previous = active;
    }
    return runs;
}

NoteDocument readNoteDocument(const NoteWindow &window)
{
    return {tk::call({widgets::notes, "get", "1.0", "end"}).str(), getTags("1.0", "end"), window.pictures.entries,
            window.theme().themeLine};
}

std::string writeNoteText(const NoteWindow &window) { return writeNoteText(readNoteDocument(window)); }

void applyStyleRuns(const std::vector<StyleRun> &runs)
{
    // Every index is checked, and taken in the form the text area gives it,
    // before any tag is added.
    struct Range {
        tk::Obj first, last;
    };
    std::vector<Range> ranges;
    ranges.reserve(runs.size());
    const auto resolve = [](size_t run, const std::string &index) {
        try {
            return tk::call({widgets::notes, "index", index});
        } catch (const tk::TclError &error) {
            throw NoteFormatError("style", NoteFormatError::noOffset,
                                  "run " + std::to_string(run + 1) + ": the text area does not accept the index \"" +
                                      index + "\" (" + error.what() + ")");
        }
    };
    for (size_t i = 0; i < runs.size(); ++i) ranges.push_back({resolve(i, runs[i].start), resolve(i, runs[i].end)});

    // A note keeps the selection it had when it was saved, but opening it
    // selects nothing: a note that opened all selected would give its whole
    // text to the first key typed.
    for (size_t i = 0; i < runs.size(); ++i)
        for (const std::string &name : runs[i].tags)
            if (std::string tag = cleanTagName(name); tag != selectionTag)
                tk::call({widgets::notes, "tag", "add", tag, ranges[i].first, ranges[i].last});
}
