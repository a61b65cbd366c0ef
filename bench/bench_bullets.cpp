// Cost of the list toggle on a long selection: bulleting and un-bulleting
// every line of a note, once as plain text and once with bold words and
// pictures among the lines; and one undo of a bulleting, which the text
// area replays prefix by prefix. Prints figures.
//
//   scripts/with-display.sh build/bench/bench_bullets [lines] [rounds] [undo lines]
#include "bench/bench_support.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"
#include "tests/support/fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const notes = widgets::notes;

// `lines` lines of a shopping-list kind, each ending with a line break.
std::string makeLines(size_t lines)
{
    static const char *const items[] = {"milk and bread", "call Anna about the meeting", "caf\xc3\xa9 on Tuesday",
                                        "\xe2\x82\xac" "5 for the tickets", "notes"};
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        text += items[i % std::size(items)];
        text += ' ';
        text += std::to_string(i);
        text += '\n';
    }
    return text;
}

// Bold on every third line's first word and a picture at the start of every
// hundredth line.
void addFormatting(size_t lines)
{
    tk::call({"image", "create", "photo", "benchDot", "-width", 4, "-height", 4});
    for (size_t line = 1; line <= lines; line += 3) {
        const std::string at = std::to_string(line);
        tk::call({notes, "tag", "add", "bold", at + ".0", at + ".0 wordend"});
    }
    for (size_t line = 1; line <= lines; line += 100)
        tk::call({notes, "image", "create", std::to_string(line) + ".0", "-image", "benchDot"});
}

struct Figures {
    double bullet = 0, unbullet = 0;
};

Figures timeOneRound(const std::string &text, size_t lines, bool formatted)
{
    tk::call({notes, "delete", "1.0", "end"});
    tk::call({notes, "edit", "reset"});
    tk::call({notes, "insert", "1.0", text});
    if (formatted) addFormatting(lines);
    const std::string before = tk::call({notes, "get", "1.0", "end"}).str();
    Figures figures;
    tk::call({notes, "tag", "add", "sel", "1.0", "end-1c"});
    figures.bullet = millisecondsOf([] { tk::call({"bulletList"}); });
    tk::evalConstant("update");
    tk::call({notes, "tag", "add", "sel", "1.0", "end-1c"});
    figures.unbullet = millisecondsOf([] { tk::call({"bulletList"}); });
    tk::evalConstant("update");
    if (tk::call({notes, "get", "1.0", "end"}).str() != before)
        std::fprintf(stderr, "bench_bullets: un-bulleting did not give the text back\n");
    return figures;
}

}  // namespace

int main(int argc, char **argv)
{
    const size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const size_t undoLines = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 20000;
    try {
        ScratchProgramDir dir;
        buildBenchWindow(argv[0]);
        tk::evalConstant("update");

        const std::string text = makeLines(lines);
        std::printf("bulleting %zu lines (%zu bytes), median of %d rounds\n", lines, text.size(), rounds);
        for (const bool formatted : {false, true}) {
            std::vector<double> bullets, unbullets;
            for (int round = 0; round < rounds; ++round) {
                const Figures figures = timeOneRound(text, lines, formatted);
                bullets.push_back(figures.bullet);
                unbullets.push_back(figures.unbullet);
            }
            std::printf("  %-40s bullet %9.1f ms   un-bullet %9.1f ms\n",
                        formatted ? "bold every 3rd line, picture every 100th" : "plain text",
                        median(bullets), median(unbullets));
        }

        tk::call({notes, "delete", "1.0", "end"});
        tk::call({notes, "insert", "1.0", makeLines(undoLines)});
        tk::call({notes, "edit", "reset"});
        tk::call({notes, "tag", "add", "sel", "1.0", "end-1c"});
        tk::call({"bulletList"});
        tk::evalConstant("update");
        const double undo = millisecondsOf([] { tk::call({"undoNote"}); });
        std::printf("  undo of bulleting %zu lines (one step)   %9.1f ms\n", undoLines, undo);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_bullets: %s\n", error.what());
        return 1;
    }
}
