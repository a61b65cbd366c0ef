// Cost of saving a large note: style runs from one tag dump side by side
// with the per-character walk, and the whole save (note text, encoding and
// the atomic write). Prints figures.
//
//   scripts/with-display.sh build/bench/bench_save [characters] [tag ranges]
#include "bench/bench_support.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"
#include "platform/atomic_file.hpp"
#include "app/text_area.hpp"
#include "storage/note_format.hpp"
#include "tests/support/fixture.hpp"
#include "tests/tag_walk.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Lines of words, about 60 characters each, `characters` in all.
std::string makeText(size_t characters, std::mt19937 &random)
{
    // Two words hold UTF-8 characters of two and three bytes, so byte and character counts differ.
    // The last literal is split because the 5 would otherwise be read as part of the hex escape.
    static const char *const words[] = {"milk", "bread", "call", "Anna", "about", "the", "meeting", "on",
                                        "Tuesday", "caf\xc3\xa9", "notes", "and", "more", "\xe2\x82\xac" "5"};
    std::string text;
    size_t count = 0, line = 0;
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    while (count < characters) {
        const std::string word = words[pick(random)];
        // Tcl counts characters, not bytes, which is also how the "chars" offsets in main are
        // measured.
        const size_t length = tk::call({"string", "length", word}).toInt();
        text += word;
        count += length;
        line += length;
        // Leaves before a separator is added, so the text ends in a word. The longest word has 7
        // characters, so the count overshoots by at most 6.
        if (count >= characters) break;
        // Both conditions must see the same `line`: the separator is chosen first, then the length
        // is reset or grows by the space.
        text += line > 60 ? "\n" : " ";
        line = line > 60 ? 0 : line + 1;
        ++count;
    }
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    const size_t characters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const size_t ranges = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000;
    try {
        ScratchProgramDir dir;
        NoteWindow &window = buildBenchWindow(argv[0]);

        std::mt19937 random(2021);
        const char *notes = widgets::notes;
        tk::call({notes, "insert", "1.0", makeText(characters, random)});
        const char *const tags[] = {"bold", "italic", "underline", "strikethrough", "code", "link",
                                    "emphColor", "boldItalic", "bullet"};
        std::uniform_int_distribution<size_t> tag(0, std::size(tags) - 1), length(1, 40);
        // The inner max avoids dividing by zero when no ranges are asked for; the outer one keeps
        // the starts moving when there are more ranges than characters. The defaults give 200000 /
        // 5000 = 40.
        const size_t spacing = std::max<size_t>(1, characters / std::max<size_t>(1, ranges));
        for (size_t i = 0; i < ranges; ++i) {
            // With the default spacing of 40 and lengths of 1 to 40, neighbouring ranges can touch
            // but not overlap.
            const std::string first = "1.0 + " + std::to_string(i * spacing) + " chars";
            tk::call({notes, "tag", "add", tags[tag(random)], first, first + " + " + std::to_string(length(random)) + " chars"});
        }
        // Tk keeps the selection as a tag named "sel", so the dump and the walk both have to deal
        // with it in the same way.
        tk::call({notes, "tag", "add", "sel", "1.0 + 1000 chars", "1.0 + 1500 chars"});
        // Drains the redrawing caused by the inserts and tags, so that it doesn't fall into the
        // first timing.
        tk::evalConstant("update");

        std::vector<StyleRun> fast;
        std::vector<double> dumpTimes;
        for (int i = 0; i < 10; ++i) dumpTimes.push_back(millisecondsOf([&] { fast = getTags("1.0", "end"); }));
        std::vector<StyleRun> slow;
        const double walkTime = millisecondsOf([&] { slow = walkTags("1.0", "end"); });
        // Checked before any figure is printed, since the speed ratio means something only if both
        // methods return the same runs.
        if (fast != slow) {
            std::fprintf(stderr, "bench_save: the dump and the walk disagree\n");
            return 1;
        }

        const std::string target = (dir.path() / "notes" / "bench.scrvlt").string();
        std::vector<double> textTimes, encodeTimes, writeTimes, saveTimes;
        // Each stage feeds the next through `text` and `bytes`, which are declared outside the
        // lambdas so that every stage can be timed alone.
        for (int i = 0; i < 10; ++i) {
            std::string text, bytes;
            const double textTime = millisecondsOf([&] { text = writeNoteText(window); });
            const double encodeTime = millisecondsOf([&] { bytes = encodeNoteText(text); });
            // The target stays the same, so every pass after the first replaces an existing file.
            const double writeTime = millisecondsOf([&] { platform::replaceFileAtomically(target, bytes); });
            textTimes.push_back(textTime);
            encodeTimes.push_back(encodeTime);
            writeTimes.push_back(writeTime);
            // Summed within one pass, because the median of the sums need not equal the sum of the
            // three medians printed beside it.
            saveTimes.push_back(textTime + encodeTime + writeTime);
        }

        const double dumpTime = median(dumpTimes);
        // Counting up to "end" includes the line break Tk keeps at the end of a text widget.
        std::printf("note:                 %zu characters, %zu tag ranges, %zu style runs\n",
                    static_cast<size_t>(tk::call({notes, "count", "-chars", "1.0", "end"}).toInt()), ranges,
                    fast.size());
        std::printf("getTags (tag dump):   %8.1f ms   (median of 10)\n", dumpTime);
        std::printf("per-character walk:   %8.1f ms\n", walkTime);
        std::printf("ratio:                %8.1f x\n", walkTime / dumpTime);
        std::printf("whole save:           %8.1f ms   (median of 10: note text %.1f ms, encoding %.1f ms, "
                    "atomic write %.1f ms)\n",
                    median(saveTimes), median(textTimes), median(encodeTimes), median(writeTimes));

        // The interpreter goes while the scratch folder still exists, as `dir` is destroyed only
        // at the end of this block. Clearing the stored pointer keeps later calls from reaching a
        // deleted interpreter.
        Tcl_DeleteInterp(tk::interp());
        tk::setInterp(nullptr);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_save: %s\n", error.what());
        return 1;
    }
    return 0;
}
