// The style runs of the text area found the slow, obvious way: asking for
// the tag names at every position from `start` to `end`. Kept beside the
// tests and benchmarks as the reference that getTags() must agree with.
#pragma once

#include "note/widgets.hpp"
#include "platform/tcl.hpp"
#include "app/text_area.hpp"
#include "storage/note_format.hpp"
#include "tests/support/fixture.hpp"

#include <string>
#include <vector>

inline std::vector<StyleRun> walkTags(const std::string &start, const std::string &end)
{
    const char *notes = widgets::notes;
    std::string position = start;
    std::vector<std::string> previous = strings(tk::call({notes, "tag", "names", position}));
    std::vector<StyleRun> runs{{start, "end", previous}};
    while (tk::call({notes, "compare", position, "<", end}).toBool()) {
        std::vector<std::string> names = strings(tk::call({notes, "tag", "names", position}));
        if (names != previous) {
            runs.back().end = position;
            runs.push_back({position, "end", names.empty() ? std::vector<std::string>{""} : names});
        }
        previous = std::move(names);
        position = tk::call({notes, "index", position + "+1c"}).str();
    }
    return runs;
}
