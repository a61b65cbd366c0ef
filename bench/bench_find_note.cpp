// Cost of the "Find a note" window over a large notes folder: listing the
// notes when the window opens, and narrowing the list at each keystroke
// (the search field's change, the match over every note, the list redrawn).
// Prints figures.
//
//   scripts/with-display.sh build/bench/bench_find_note [notes] [bytes per note]
#include "app/find_note.hpp"
#include "app/startup.hpp"
#include "bench/bench_support.hpp"
#include "platform/tcl.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A note file of about `bytes` bytes of lines of words.
std::string noteFile(size_t bytes, std::mt19937 &random, const std::string &extra)
{
    static const char *const words[] = {"milk", "bread", "call", "Anna", "about", "the", "meeting", "on",
                                        "Tuesday", "caf\xc3\xa9", "notes", "and", "more", "\xe2\x82\xac" "5",
                                        "garden", "Letters", "Ideas", "book", "Ticket", "review"};
    // Both ends of the range can be drawn, hence the - 1: the 20 words give indexes 0 to 19.
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    // The extra line counts towards the size, so the note that holds it is about as large as the
    // others.
    std::string text = extra;
    size_t line = 0;
    while (text.size() < bytes) {
        const std::string word = words[pick(random)];
        text += word;
        line += word.size();
        text += line > 60 ? "\n" : " ";
        if (line > 60) line = 0;
    }
    return "<content>\n" + text + "\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n";
}

}  // namespace

int main(int argc, char **argv)
{
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    const size_t bytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10240;
    try {
        ScratchProgramDir dir;
        buildBenchWindow(argv[0]);

        // One generator runs through all the notes, so their texts differ from each other, while
        // the fixed seed gives the same folder on every run.
        std::mt19937 random(7);
        // With the default 500 notes, number 250 gets the extra line. "quokka" is not among the
        // random words, so no other note contains it.
        for (size_t i = 0; i < count; ++i)
            writeBytes(dir.path() / "notes" / ("note " + std::to_string(i) + ".scrvlt"),
                       noteFile(bytes, random, i == count / 2 ? "the quokka list\n" : ""));

        // Tk puts off layout and drawing until it is idle. Running that work inside the clock
        // makes the figure cover the list as shown, not just the command's return.
        const double listing = millisecondsOf([] {
            tk::call({"findNote"});
            tk::call({"update", "idletasks"});
        });
        std::printf("%zu notes of %zu bytes: the window lists them in %.1f ms\n", count, bytes, listing);

        for (const std::string query : {std::string("the quokka list"), std::string("Meeting TUESDAY caf\xc3\xa9")}) {
            std::vector<double> times;
            // Types the query one prefix at a time: "the quokka list" gives 15 of them, from "t"
            // and "th" up to the whole.
            for (size_t length = 1; length <= query.size(); ++length) {
                if ((static_cast<unsigned char>(query[length - 1]) & 0xC0) == 0x80 ||
                    (length < query.size() && (static_cast<unsigned char>(query[length]) & 0xC0) == 0x80))
                    continue;  // whole characters only, as typed
                const std::string typed = query.substr(0, length);
                times.push_back(millisecondsOf([&] {
                    // Setting the search field's variable stands in for a key press; the redraw it
                    // leaves for idle time is run before the clock stops.
                    tk::call({"set", "::scrivletFindQuery", typed});
                    tk::call({"update", "idletasks"});
                }));
            }
            const long long left = tk::call({findWidgets::list, "size"}).toInt();
            // The slowest time can be read because times is not empty: both queries begin with two
            // ASCII letters, so at least the first prefix is timed.
            std::printf("typing \"%s\": per keystroke median %.2f ms, slowest %.2f ms (%zu keystrokes; %lld notes left)\n",
                        query.c_str(), median(times), *std::max_element(times.begin(), times.end()), times.size(),
                        left);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_find_note: %s\n", error.what());
        return 1;
    }
    return 0;
}
