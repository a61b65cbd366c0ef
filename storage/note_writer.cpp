// Writing a note file: the style runs of the text area and the note's text.
#include "storage/note_format.hpp"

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

std::string writeNoteText()
{
    std::string text = "<content>\n";
    text += tk::call({widgets::notes, "get", "1.0", "end"}).str();
    text += "\n</content>\n\n";
    text += "<style>\n";
    text += formatStyleRuns(getTags("1.0", "end"));
    text += "\n</style>\n\n";
    text += "<images>\n";
    text += formatPictureList(images);
    text += "\n</images>\n\n";
    text += "<colortheme>\n";
    const AccentTheme *theme = activeAccentTheme();
    if (!theme) throw std::logic_error("no accent theme is active");
    text += theme->themeLine;
    text += "\n</colortheme>";
    return text;
}
