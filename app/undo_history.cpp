// The note's undo history: typing, pasting, cutting, every formatting
// command, bullets and pictures, each taken back and put back in steps.
//
// The text area's own undo stack (Tk's -undo) holds inserts and deletes
// only; a tag added or removed has no place in it, so a bold word could not
// be taken back by itself, and a stack kept beside Tk's would have to guess
// where Tk's steps begin and end. The history here is the program's own and
// holds both, and Tk's stack is off (the text area is made with -undo 0):
//
// - The text area's widget command is renamed (`innerText`), and a command
//   of ours takes its name. Every call, from Tk's own key bindings (typing,
//   paste, cut), the formatting commands, the pictures or anyone else,
//   comes through it and goes on to the text area unchanged; on the way it
//   records what an edit changes, as Tk tells it in Tk's own indices:
//   * insert and image create: the range the new content took, and that
//     content (text pieces with their tags, pictures), dumped once it is in;
//   * delete (and replace): the range and its content, dumped before it goes;
//   * tag add and tag remove, inside a command whose row says `oneUndoStep`:
//     the tag, the range, and where in that range the tag lay before (found
//     with "tag names", "tag prevrange" and "tag nextrange" inside the range).
//   What is recorded is what the edit changed, never the whole note. Every
//   other call (reads, the selection, marks, tag configure: the accent
//   theme is no content) only passes through, and an idle note does nothing.
// - Steps: what was recorded since the last separator is the open step. A
//   separator comes where Tk's bindings ask for one ("edit separator": a
//   click, a cursor move, Return, paste, cut), where typing turns from
//   inserting to deleting or back (as Tk's -autoseparators does), and on
//   both sides of every command whose row says `oneUndoStep` (CommandStep,
//   taken by the command table's wrapper); inside such a command nothing
//   splits its step.
// - Undo replays a step's operations backwards, each turned round; redo
//   replays them forwards. A recorded index is right again each time: the
//   note is then as it was when the operation was recorded. A new edit
//   drops whatever could be redone.
// - Undo and redo set the text area's modified flag, as typing does, so
//   that the autosave tick writes the note even when only a tag changed.
// - Pictures: one that comes back is embedded under its name with its photo
//   image (kept loaded until another note opens, when the history starts
//   anew), and gets its entry in the picture list back if a save dropped it
//   while the picture was out of the note.
#include "app/undo_history.hpp"

#include "note/note_window.hpp"
#include "note/tag_names.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text area's own widget command, once ours has its name.
constexpr const char *innerText = "scrivletNotesText";
// Bound the range an insert takes.
constexpr const char *firstMark = "scrivletUndoFirst";
constexpr const char *lastMark = "scrivletUndoLast";

tk::Obj text(std::initializer_list<tk::Obj> words)
{
    std::vector<tk::Obj> call{innerText};
    call.insert(call.end(), words);
    return tk::call(call);
}

tk::Obj forward(const tk::Args &args)
{
    std::vector<tk::Obj> call{innerText};
    call.insert(call.end(), args.begin(), args.end());
    return tk::call(call);
}

std::string indexOf(const tk::Obj &index) { return text({"index", index}).str(); }

bool compare(const std::string &left, const char *op, const std::string &right)
{
    return text({"compare", left, op, right}).toBool();
}

struct Range {
    std::string first, last;
    // A delete that reached the text's end: the text area then also takes
    // the tags off its own last line break, which stays.
    bool reachedEnd = false;
};

// One run of content with the same tags, or one picture.
struct Piece {
    bool picture = false;
    std::string chars;  // the text, or the picture's name
    std::string photo;  // the picture's photo image
    std::vector<std::string> tags;
    std::optional<PictureEntry> entry;  // the picture's entry in the picture list
};

enum class Kind { inserted, deleted, tagAdded, tagRemoved };

struct Operation {
    Kind kind;
    // inserted: the range as it is after the insert; deleted: before the
    // delete; a tag change: the range it was asked for.
    Range range;
    std::vector<Piece> content;  // inserted, deleted
    std::string tag;
    std::vector<Range> tagBefore;  // a tag change: where the tag lay inside the range before
};

using Step = std::vector<Operation>;

enum class Typing { none, inserting, deleting };


}  // namespace

namespace undo {

// The history of one note window: one of the window's parts.
struct History {
    std::vector<Step> undoSteps;
    std::vector<Step> redoSteps;
    Step open;  // recorded since the last separator
    Typing lastTyping = Typing::none;
    int commandDepth = 0;
    int unrecordedDepth = 0;
    NotePictures *pictures = nullptr;  // the window's

    std::optional<PictureEntry> entryNamed(const std::string &name)
    {
        const auto found = std::find_if(pictures->entries.begin(), pictures->entries.end(),
                                        [&](const PictureEntry &entry) { return entry.name == name; });
        if (found == pictures->entries.end()) return std::nullopt;
        return *found;
    }

    // The content of first..last: its text in runs of equal tags, and its
    // pictures, the selection left out.
    std::vector<Piece> contentOf(const std::string &first, const std::string &last)
    {
        std::vector<std::string> active;
        for (const tk::Obj &name : text({"tag", "names", first}).elements())
            if (name.str() != selectionTag) active.push_back(name.str());
        std::vector<Piece> pieces;
        const std::vector<tk::Obj> words = text({"dump", "-text", "-tag", "-image", first, last}).elements();
        for (size_t i = 0; i + 2 < words.size(); i += 3) {
            const std::string_view key = words[i].tclView();
            std::string value = words[i + 1].str();
            if (key == "tagon") {
                if (value != selectionTag && std::find(active.begin(), active.end(), value) == active.end())
                    active.push_back(std::move(value));
            } else if (key == "tagoff") {
                active.erase(std::remove(active.begin(), active.end(), value), active.end());
            } else if (key == "text") {
                if (!pieces.empty() && !pieces.back().picture && pieces.back().tags == active)
                    pieces.back().chars += value;
                else
                    pieces.push_back({false, std::move(value), {}, active, std::nullopt});
            } else if (key == "image") {
                const std::string photo = text({"image", "cget", value, "-image"}).str();
                std::optional<PictureEntry> entry = entryNamed(value);
                pieces.push_back({true, std::move(value), photo, active, std::move(entry)});
            }
        }
        return pieces;
    }

    tk::Obj tagList(const std::vector<std::string> &tags)
    {
        std::vector<tk::Obj> words(tags.begin(), tags.end());
        return tk::Obj::list(words);
    }

    // A picture back in the note keeps its place in the picture list.
    void keepPictureEntry(const PictureEntry &entry, const std::string &name, const std::string &index)
    {
        if (entryNamed(name)) return;
        pictures->entries.push_back({entry.stem, index, name});
    }

    // Puts `pieces` back at `at`, each with exactly its tags.
    void insertContent(const std::string &at, const std::vector<Piece> &pieces)
    {
        text({"mark", "set", firstMark, at});
        text({"mark", "gravity", firstMark, "right"});
        std::vector<tk::Obj> run{innerText, "insert", firstMark};
        const auto flush = [&] {
            if (run.size() > 3) tk::call(run);
            run.resize(3);
        };
        for (const Piece &piece : pieces) {
            if (!piece.picture) {
                run.push_back(piece.chars);
                run.push_back(tagList(piece.tags));
                continue;
            }
            flush();
            const std::string index = indexOf(firstMark);
            const std::string name =
                text({"image", "create", firstMark, "-image", piece.photo, "-name", piece.chars}).str();
            for (const std::string &tag : piece.tags) text({"tag", "add", tag, index});
            if (piece.entry) keepPictureEntry(*piece.entry, name, index);
        }
        flush();
        text({"mark", "unset", firstMark});
    }

    // Where `tag` lies inside first..last, clipped to it.
    std::vector<Range> tagRangesInside(const std::string &tag, const std::string &first, const std::string &last)
    {
        std::vector<Range> ranges;
        std::string from = first;
        const auto clip = [&](std::string end) { return compare(end, ">", last) ? last : end; };
        const std::vector<tk::Obj> atFirst = text({"tag", "names", first}).elements();
        if (std::any_of(atFirst.begin(), atFirst.end(), [&](const tk::Obj &name) { return name.str() == tag; })) {
            const std::vector<tk::Obj> around = text({"tag", "prevrange", tag, first + " + 1 indices"}).elements();
            if (around.size() == 2) {
                ranges.push_back({first, clip(around[1].str())});
                from = ranges.back().last;
            }
        }
        while (compare(from, "<", last)) {
            const std::vector<tk::Obj> next = text({"tag", "nextrange", tag, from, last}).elements();
            if (next.size() != 2) break;
            ranges.push_back({next[0].str(), clip(next[1].str())});
            from = ranges.back().last;
        }
        return ranges;
    }

    // ---- steps -------------------------------------------------------------------

    // A picture inserted by a command joins the picture list after it is
    // embedded; by the step's end its entry is there to be kept.
    void completePictureEntries(Step &step)
    {
        for (Operation &operation : step)
            for (Piece &piece : operation.content)
                if (piece.picture && !piece.entry) piece.entry = entryNamed(piece.chars);
    }

    void closeStep()
    {
        lastTyping = Typing::none;
        if (open.empty()) return;
        completePictureEntries(open);
        undoSteps.push_back(std::move(open));
        open.clear();
    }

    void record(Operation operation)
    {
        redoSteps.clear();
        open.push_back(std::move(operation));
    }

    // Typing that turns from inserting to deleting or back starts a new step,
    // unless a binding asked for none (-autoseparators 0 around its own edit).
    void typing(Typing kind)
    {
        if (commandDepth > 0) return;
        if (lastTyping != Typing::none && lastTyping != kind &&
            text({"cget", "-autoseparators"}).toBool())
            closeStep();
        lastTyping = kind;
    }

    bool canUndo() { return !open.empty() || !undoSteps.empty(); }
    bool canRedo() { return open.empty() && !redoSteps.empty(); }

    // Takes `operation` back; returns where the cursor goes, if it moves.
    std::optional<std::string> takeBack(const Operation &operation)
    {
        const Range &range = operation.range;
        switch (operation.kind) {
        case Kind::inserted: text({"delete", range.first, range.last}); return range.first;
        case Kind::deleted: insertContent(range.first, operation.content); return range.last;
        case Kind::tagAdded:
            text({"tag", "remove", operation.tag, range.first, range.last});
            [[fallthrough]];
        case Kind::tagRemoved:
            for (const Range &before : operation.tagBefore) text({"tag", "add", operation.tag, before.first, before.last});
            return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::string> putBack(const Operation &operation)
    {
        const Range &range = operation.range;
        switch (operation.kind) {
        case Kind::inserted: insertContent(range.first, operation.content); return range.last;
        case Kind::deleted: text({"delete", range.first, range.last}); return range.first;
        case Kind::tagAdded: text({"tag", "add", operation.tag, range.first, range.last}); return std::nullopt;
        case Kind::tagRemoved: text({"tag", "remove", operation.tag, range.first, range.last}); return std::nullopt;
        }
        return std::nullopt;
    }

    // The note changed as typing changes it: the autosave tick sees it.
    void afterReplay(const std::optional<std::string> &cursor)
    {
        if (cursor) {
            text({"mark", "set", "insert", *cursor});
            text({"see", "insert"});
        }
        text({"edit", "modified", 1});
    }

    void undoStep()
    {
        closeStep();
        if (undoSteps.empty()) throw tk::TclError("nothing to undo");
        Step step = std::move(undoSteps.back());
        undoSteps.pop_back();
        std::optional<std::string> cursor;
        for (auto operation = step.rbegin(); operation != step.rend(); ++operation)
            if (auto moved = takeBack(*operation)) cursor = std::move(moved);
        redoSteps.push_back(std::move(step));
        afterReplay(cursor);
    }

    void redoStep()
    {
        closeStep();
        if (redoSteps.empty()) throw tk::TclError("nothing to redo");
        Step step = std::move(redoSteps.back());
        redoSteps.pop_back();
        std::optional<std::string> cursor;
        for (const Operation &operation : step)
            if (auto moved = putBack(operation)) cursor = std::move(moved);
        undoSteps.push_back(std::move(step));
        afterReplay(cursor);
    }

    // ---- the text area's edits -----------------------------------------------------

    // Where an insert at `index` goes: the text area puts what is inserted at
    // "end" before its own last line break.
    std::string insertionIndex(const tk::Obj &index)
    {
        const std::string at = indexOf(index);
        return at == indexOf("end") ? indexOf("end - 1 indices") : at;
    }

    // An insert (words[at] its index): the range it took, and its content.
    tk::Obj insertCall(const tk::Args &args, size_t at)
    {
        const std::string index = insertionIndex(args[at]);
        typing(Typing::inserting);
        text({"mark", "set", firstMark, index});
        text({"mark", "gravity", firstMark, "left"});
        text({"mark", "set", lastMark, index});
        text({"mark", "gravity", lastMark, "right"});
        tk::Args words = args;
        words[at] = index;
        tk::Obj result;
        Range range;
        try {
            result = forward(words);
            range = {indexOf(firstMark), indexOf(lastMark)};
        } catch (...) {
            text({"mark", "unset", firstMark, lastMark});
            throw;
        }
        text({"mark", "unset", firstMark, lastMark});
        if (compare(range.first, "<", range.last)) {
            std::vector<Piece> content = contentOf(range.first, range.last);
            record({Kind::inserted, std::move(range), std::move(content), {}, {}});
        }
        return result;
    }

    // What a delete of first..last (or of the one position at first) takes,
    // as the text area itself reckons it: its own last line break stays, and a
    // range from a line's start to the end takes the line break before it.
    std::optional<Range> deletionRange(const tk::Obj &firstIndex, const tk::Obj *lastIndex)
    {
        std::string first = indexOf(firstIndex);
        std::string last = lastIndex ? indexOf(*lastIndex) : indexOf(first + " + 1 indices");
        if (!compare(first, "<", last)) return std::nullopt;
        const bool reachedEnd = last == indexOf("end");
        if (reachedEnd) {
            last = indexOf("end - 1 indices");
            if (first.size() > 2 && first.compare(first.size() - 2, 2, ".0") == 0 && first != "1.0")
                first = indexOf(first + " - 1 indices");
        }
        if (!compare(first, "<", last)) {
            // Nothing to take but the tags of the last line break, which
            // the text area takes as it would for any delete to its end.
            if (reachedEnd) text({"delete", "end - 1 indices", "end"});
            return std::nullopt;
        }
        return Range{first, last, reachedEnd};
    }

    void deleteRecorded(const Range &range)
    {
        std::vector<Piece> content = contentOf(range.first, range.last);
        text({"delete", range.first, range.reachedEnd ? std::string("end") : range.last});
        record({Kind::deleted, range, std::move(content), {}, {}});
    }

    // delete index1 ?index2 ...?: each range, the last first.
    tk::Obj deleteCall(const tk::Args &args)
    {
        std::vector<Range> ranges;
        for (size_t i = 1; i < args.size(); i += 2)
            if (auto range = deletionRange(args[i], i + 1 < args.size() ? &args[i + 1] : nullptr))
                ranges.push_back(std::move(*range));
        if (ranges.empty()) return {};
        typing(Typing::deleting);
        std::sort(ranges.begin(), ranges.end(),
                  [](const Range &a, const Range &b) { return compare(a.first, ">", b.first); });
        for (const Range &range : ranges) deleteRecorded(range);
        return {};
    }

    // replace index1 index2 chars ?tagList chars tagList ...?
    tk::Obj replaceCall(const tk::Args &args)
    {
        tk::Args insert{"insert", args[1]};
        if (auto range = deletionRange(args[1], &args[2])) {
            deleteRecorded(*range);
            insert[1] = range->first;
        }
        insert.insert(insert.end(), args.begin() + 3, args.end());
        return insertCall(insert, 1);
    }

    // tag add|remove tag index1 ?index2 index1 index2 ...?, range by range.
    tk::Obj tagCall(const tk::Args &args)
    {
        const bool adding = args[1].tclView() == "add";
        const std::string tag = args[2].str();
        for (size_t i = 3; i < args.size(); i += 2) {
            const std::string first = indexOf(args[i]);
            const std::string last = i + 1 < args.size() ? indexOf(args[i + 1]) : indexOf(first + " + 1 indices");
            if (compare(first, "<", last)) {
                std::vector<Range> before = tagRangesInside(tag, first, last);
                const bool wholly = before.size() == 1 && before[0].first == first && before[0].last == last;
                // Only a change is recorded.
                if (adding ? !wholly : !before.empty())
                    record({adding ? Kind::tagAdded : Kind::tagRemoved, {first, last}, {}, tag, std::move(before)});
            }
            text({"tag", args[1], tag, first, last});
        }
        return {};
    }

    tk::Obj editCall(const tk::Args &args)
    {
        const std::string_view what = args.size() == 2 ? args[1].tclView() : std::string_view();
        if (what == "separator") {
            if (commandDepth == 0) closeStep();
            return {};
        }
        if (what == "undo") {
            undoStep();
            return {};
        }
        if (what == "redo") {
            redoStep();
            return {};
        }
        if (what == "reset") {
            undoSteps.clear();
            redoSteps.clear();
            open.clear();
            lastTyping = Typing::none;
            return {};
        }
        if (what == "canundo") return tk::Obj(canUndo() ? 1 : 0);
        if (what == "canredo") return tk::Obj(canRedo() ? 1 : 0);
        return forward(args);  // modified, and Tk's own refusals
    }

    // The text area's command as everyone calls it.
    tk::Obj textAreaCommand(const tk::Args &args)
    {
        if (args.empty() || unrecordedDepth > 0) return forward(args);
        const std::string_view what = args[0].tclView();
        if (what == "insert" && args.size() >= 3) return insertCall(args, 1);
        if (what == "image" && args.size() >= 3 && args[1].tclView() == "create") return insertCall(args, 2);
        if (what == "delete" && args.size() >= 2) return deleteCall(args);
        if (what == "replace" && args.size() >= 4) return replaceCall(args);
        if (what == "tag" && args.size() >= 4 && commandDepth > 0 &&
            (args[1].tclView() == "add" || args[1].tclView() == "remove") && args[2].str() != selectionTag)
            return tagCall(args);
        if (what == "edit") return editCall(args);
        return forward(args);
    }
};

void installHistory(NoteWindow &window)
{
    History &history = window.part<History>();
    history = History{};
    history.pictures = &window.pictures;
    tk::call({"rename", widgets::notes, innerText});
    tk::defineCommands({{widgets::notes, [&history](const tk::Args &args) { return history.textAreaCommand(args); },
                         0, tk::anyCount, "option ?arg ...?"}});
}

CommandStep::CommandStep(NoteWindow &window) : history_(window.part<History>())
{
    if (history_.commandDepth++ == 0) history_.closeStep();
}

CommandStep::~CommandStep()
{
    if (--history_.commandDepth == 0) history_.closeStep();
}

Unrecorded::Unrecorded(NoteWindow &window) : history_(window.part<History>()) { ++history_.unrecordedDepth; }
Unrecorded::~Unrecorded() { --history_.unrecordedDepth; }

}  // namespace undo
