// Cost of the autosave tick on a large bound note that nobody edits, next
// to what rebuilding the note's text costs (which a tick that compared
// texts would pay every 3 s), and the tick that does save after an edit.
// Prints figures.
//
//   scripts/with-display.sh build/bench/bench_autosave_tick [megabytes]
#include "bench/bench_support.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"
#include "app/text_area.hpp"
#include "storage/note_format.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Lines of plain words, about 60 bytes each, `bytes` in all.
std::string makeText(size_t bytes)
{
    static const char *const words[] = {"milk", "bread", "call", "Anna", "about", "the", "meeting", "on",
                                        "Tuesday", "notes", "and", "more"};
    // The seed is fixed, so every run builds the same text and the figures of two runs can be
    // compared.
    std::mt19937 random(2021);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string text;
    // The loop overshoots by at most 7 bytes: at bytes - 1 it still adds one more word of up to 7
    // letters and a separator. The 16 spare bytes cover that, so a large text is not moved while
    // it grows.
    text.reserve(bytes + 16);
    size_t line = 0;
    while (text.size() < bytes) {
        const char *word = words[pick(random)];
        text += word;
        line += std::char_traits<char>::length(word);
        text += line > 60 ? '\n' : ' ';
        if (line > 60) line = 0;
    }
    text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char **argv)
{
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
    try {
        ScratchProgramDir dir;
        NoteWindow &window = buildBenchWindow(argv[0]);
        // A real message box would wait for a click and stall the run; this one answers at once.
        tk::evalConstant("proc tk_messageBox args {return ok}");

        const std::string note = (dir.path() / "notes" / "large.scrvlt").string();
        writeBytes(note, "<content>\n" + makeText(megabytes << 20) +
                             "\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[]\n</images>\n\n"
                             "<colortheme>\naccentyellow()\n</colortheme>");
        const double openTime = millisecondsOf([&] { tk::call({"openFile", note}); });
        // Tcl finds the pending timer by its script text. Cancelling it leaves the ticks to the
        // timed calls below; with no such timer pending the command does nothing.
        tk::call({"after", "cancel", "autoSave"});

        std::vector<double> idleTicks, rebuilds;
        for (int i = 0; i < 20; ++i) {
            idleTicks.push_back(millisecondsOf([] { tk::call({"autoSave"}); }));
            tk::call({"after", "cancel", "autoSave"});
        }
        for (int i = 0; i < 3; ++i) rebuilds.push_back(millisecondsOf([&] { (void)writeNoteText(window); }));
        // Tk keeps a newline at the end of the text, and end-1c is the place before it, so the
        // mark joins the last line. The edit has to follow the idle ticks, as it gives the next
        // tick something to save.
        tk::call({widgets::notes, "insert", "end-1c", "!"});
        // Timed once only: with the edit saved, a second call would measure an idle tick again.
        const double savingTick = millisecondsOf([] { tk::call({"autoSave"}); });
        tk::call({"after", "cancel", "autoSave"});

        std::printf("note:                        %zu MB of text, opened in %.0f ms\n", megabytes, openTime);
        std::printf("tick, note unchanged:        %10.4f ms   (median of 20)\n", median(idleTicks));
        std::printf("rebuilding the note's text:  %10.1f ms   (median of 3; what a tick comparing texts pays)\n",
                    median(rebuilds));
        std::printf("tick after a one-key edit:   %10.1f ms   (rebuild, compare, encode, atomic write)\n", savingTick);

        // Deletes the interpreter while dir is still in scope, then clears the shared pointer,
        // which would otherwise name a deleted interpreter.
        Tcl_DeleteInterp(tk::interp());
        tk::setInterp(nullptr);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_autosave_tick: %s\n", error.what());
        return 1;
    }
    return 0;
}
