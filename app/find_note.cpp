/*
 * Runs the window that finds a note by its text: it lists the notes of the notes folder, narrows
 * them as words are typed, and opens the chosen one. findNote builds the window if needed, fills
 * `listed` and then empties the search variable, whose write trace runs findNarrow; that works out
 * `shown` and redraws the listbox. findFollow does the same for a folder read again, keeping the
 * user's choice. A listbox row means something only through `shown`, so `listed` must be in place
 * before a narrowing, and both are emptied when the window closes.
 */
#include "app/find_note.hpp"

#include "app/commands.hpp"
#include "app/display_scale.hpp"
#include "app/note_windows.hpp"
#include "app/outside_changes.hpp"
#include "app/program_directory.hpp"
#include "app/window_controls.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/utf8_paths.hpp"
#include "platform/window_placement.hpp"
#include "storage/conflict_copies.hpp"
#include "storage/note_file.hpp"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Shown before the file name of a note that cannot be read.
constexpr const char *unreadableMark = "\u26a0 ";
// Shown before a conflict copy, which comes right under its note.
constexpr const char *conflictMark = "    \u21b3 conflict: ";
// The longest first line the list shows, in characters.
constexpr int titleCharacters = 80;

// Case folding is Tcl's, which maps the whole of Unicode as Tk shows it.
std::string folded(const std::string &text)
{
    return tk::call({"string", "tolower", text}).str();
}

std::string firstLine(const std::string &text)
{
    // The first line with anything but white space on it, cut to length.
    tk::Obj line = tk::call({"regexp", "-inline", "--", R"([^\n]*\S[^\n]*)", text});
    // The pattern has no capture groups, so the list holds the whole match alone, or nothing when
    // the text is empty or all white space.
    const std::vector<tk::Obj> found = line.elements();
    if (found.empty()) return {};
    // The cut comes before the trim, so leading white space counts towards the limit: a line of 4
    // spaces and 100 letters gives a title of 76 letters.
    return tk::call({"string", "trim", tk::call({"string", "range", found.front(), 0, titleCharacters - 1})}).str();
}

// The notes the find window lists, and which of them it shows now: a part
// of the note window that opened it.
struct FindList {
    // Replacing this makes the indexes in `shown` stale, so a narrowing has to follow before a row
    // is looked up again.
    std::vector<FoundNote> listed;
    // Indexes into `listed`, one for each listbox row from the top: row r shows listed[shown[r]].
    // With shown = {2, 5}, row 1 is the note listed[5].
    std::vector<size_t> shown;
};

// Redraws the whole listbox from `shown` and selects its first row, so that Return opens the top
// match without an arrow key. A caller that wants another row selected has to set it afterwards,
// as findFollow does.
void showNarrowed(const FindList &find)
{
    const std::vector<FoundNote> &listed = find.listed;
    const std::vector<size_t> &shown = find.shown;
    tk::call({findWidgets::list, "delete", 0, "end"});
    std::vector<tk::Obj> insert{findWidgets::list, "insert", "end"};
    for (size_t index : shown) {
        const FoundNote &note = listed[index];
        std::string title = note.readable ? note.title : unreadableMark + note.title;
        // Only a readable note of nothing but white space gets here with an empty title, since an
        // unreadable one already carries its mark.
        if (title.empty()) title = "(empty)";
        if (note.conflict) title = conflictMark + title;
        insert.emplace_back(title + "  \u00b7  " + note.changed);
    }
    // All rows go in with one insert command; with nothing shown it has no elements to add and
    // leaves the list empty.
    tk::call(insert);
    if (!shown.empty()) {
        tk::call({findWidgets::list, "selection", "set", 0});
        tk::call({findWidgets::list, "activate", 0});
        tk::call({findWidgets::list, "see", 0});
    }
}

// Creates the widgets and their bindings only. The rows come later, from the first narrowing, so
// findNote has to fill the list after calling this.
void buildWindow()
{
    const char *background = "#333333";
    tk::call({"toplevel", findWidgets::window, "-class", "Scrivlet", "-background", background});
    tk::call({"wm", "title", findWidgets::window, findWindowTitle});
    // Floated over its note by tiling window managers, not given a tile.
    platform::makeDialogOf(findWidgets::window, widgets::window);
    tk::call({"wm", "geometry", findWidgets::window,
              std::to_string(scaledPixels(420)) + "x" + std::to_string(scaledPixels(360))});
    // With -exportselection off here and on the listbox, selecting text in the field does not
    // clear the selected row, which findOpen and findMove read back.
    tk::call({"entry", findWidgets::search, "-font", "segoe_font", "-background", "#242424", "-foreground", "white",
              "-insertbackground", "white", "-relief", "flat", "-highlightthickness", scaledPixels(1),
              "-highlightcolor", "#E6B905", "-exportselection", 0});
    tk::call({"listbox", findWidgets::list, "-font", "segoe_font_menu", "-background", background, "-foreground",
              "white", "-selectbackground", "#616161", "-selectforeground", "white", "-relief", "flat",
              "-highlightthickness", 0, "-activestyle", "none", "-exportselection", 0, "-selectmode", "browse",
              "-yscrollcommand", tk::Obj::list({findWidgets::scroll, "set"})});
    tk::call({"scrollbar", findWidgets::scroll, "-orient", "vertical", "-background", "#616161",
              "-troughcolor", "#242424", "-activebackground", "#c4c4c4", "-relief", "flat", "-bd", 0,
              "-highlightthickness", 0, "-command",
              tk::Obj::list({findWidgets::list, "yview"})});
    tk::call({"grid", findWidgets::search, "-row", 0, "-column", 0, "-columnspan", 2, "-sticky", "we", "-padx",
              scaledPixels(6), "-pady", scaledPixels(6)});
    tk::call({"grid", findWidgets::list, "-row", 1, "-column", 0, "-sticky", "nsew", "-padx",
              tk::Obj::list({scaledPixels(6), 0}), "-pady", tk::Obj::list({0, scaledPixels(6)})});
    tk::call({"grid", findWidgets::scroll, "-row", 1, "-column", 1, "-sticky", "ns", "-pady",
              tk::Obj::list({0, scaledPixels(6)})});
    tk::call({"grid", "columnconfigure", findWidgets::window, 0, "-weight", 1});
    tk::call({"grid", "rowconfigure", findWidgets::window, 1, "-weight", 1});

    // Every change of the field narrows the list, whatever made it.
    tk::call({"unset", "-nocomplain", "::scrivletFindQuery"});  // and any trace of an earlier window
    // Set before the trace is added, so this write does not start a narrowing while the window is
    // half built.
    tk::call({"set", "::scrivletFindQuery", ""});
    tk::call({findWidgets::search, "configure", "-textvariable", "::scrivletFindQuery"});
    tk::call({"trace", "add", "variable", "::scrivletFindQuery", "write", commands::findNarrow.name});
    // The break ends the key's handling here, so the bindings of the entry class and of the window
    // do not see it as well.
    tk::call({"bind", findWidgets::search, "<Key-Up>", bindingScript(commands::findMove, "-1") + "; break"});
    tk::call({"bind", findWidgets::search, "<Key-Down>", bindingScript(commands::findMove, "1") + "; break"});
    // Bound on the toplevel, whose bindings its children get too, so the key works with the focus
    // in the field or in the list.
    tk::call({"bind", findWidgets::window, "<Key-Return>", commands::findOpen.name});
    tk::call({"bind", findWidgets::window, "<Key-KP_Enter>", commands::findOpen.name});
    tk::call({"bind", findWidgets::window, "<Key-Escape>", commands::findClose.name});
    tk::call({"bind", findWidgets::list, "<Double-Button-1>", commands::findOpen.name});
    // The window manager's close button takes the same way out as Escape, so the lists are emptied
    // along with the window.
    tk::call({"wm", "protocol", findWidgets::window, "WM_DELETE_WINDOW", commands::findClose.name});
}

// Compares the files themselves, not the spelling of their paths, so a link counts as its target.
// An error, such as a file that is gone, comes out as false.
bool sameFile(const std::string &a, const fs::path &b)
{
    std::error_code error;
    return fs::equivalent(fs::path(a), b, error);
}

}  // namespace

// Reads the folder's notes in the order listNotes gives them, then regroups them so that conflict
// copies follow their notes. The folded text covers the whole note, so a search can match a line
// that the list does not show.
std::vector<FoundNote> findableNotes(const fs::path &folder)
{
    std::vector<FoundNote> notes;
    // Nothing of a note is run: its text is only searched.
    for (const ListedNote &listed : listNotes(folder)) {
        FoundNote note;
        note.file = listed.file;
        note.changedSeconds = listed.changedSeconds;
        note.changed =
            tk::call({"clock", "format", note.changedSeconds, "-format", "%Y-%m-%d %H:%M"}).str();
        if (listed.text) {
            note.title = firstLine(*listed.text);
            note.folded = folded(*listed.text);
        } else {
            // Listed by its file name, with a mark; its name is what a search finds.
            note.readable = false;
            note.title = utf8Text(listed.file.filename());
            note.folded = folded(note.title);
        }
        note.conflict = conflictCopyOf(utf8Text(note.file.filename())).has_value();
        notes.push_back(std::move(note));
    }
    // Each conflict copy right under its note, in the notes' order.
    std::vector<FoundNote> grouped;
    // Runs parallel to `notes`: true once that note is in `grouped`, so none is added twice.
    std::vector<bool> placed(notes.size(), false);
    auto belongsTo = [&](const FoundNote &copy, const FoundNote &note) {
        const std::optional<ConflictCopy> conflict = conflictCopyOf(utf8Text(copy.file.filename()));
        return conflict && utf8Path(conflict->noteName) == note.file.filename();
    };
    for (size_t i = 0; i < notes.size(); ++i) {
        if (placed[i]) continue;
        // A conflict copy whose note is not in the list keeps its own place as an ordinary entry.
        // The address test keeps a copy from being taken for its own note.
        const bool hasNote = notes[i].conflict && std::any_of(notes.begin(), notes.end(), [&](const FoundNote &note) {
            return &note != &notes[i] && belongsTo(notes[i], note);
        });
        if (hasNote) continue;  // placed under its note
        placed[i] = true;
        // Copied, not moved: later rounds still compare the file names in `notes`.
        grouped.push_back(notes[i]);
        // Starts from 0 because a copy may be listed before its note: with the copy at 0 and the
        // note at 1, round 0 skips the copy and round 1 adds the note, then the copy.
        for (size_t j = 0; j < notes.size(); ++j)
            if (!placed[j] && notes[j].conflict && belongsTo(notes[j], notes[i])) {
                placed[j] = true;
                grouped.push_back(notes[j]);
            }
    }
    return grouped;
}

// A note matches when its folded text contains every word of the query, in any order and also
// inside longer words: "Milk eg" finds "Eggs and milk". A query without words matches all notes.
// The result keeps the order of `notes`.
std::vector<size_t> narrowNotes(const std::vector<FoundNote> &notes, const std::string &query)
{
    // Words are what Tcl finds between white space, in the folded query.
    std::vector<std::string> words;
    for (const tk::Obj &word : tk::call({"regexp", "-all", "-inline", "--", R"(\S+)", folded(query)}).elements())
        words.push_back(word.str());
    std::vector<size_t> matching;
    for (size_t i = 0; i < notes.size(); ++i) {
        const std::string &text = notes[i].folded;
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string &word) { return text.find(word) != std::string::npos; }))
            matching.push_back(i);
    }
    return matching;
}

tk::Obj findNote(NoteWindow &window, const tk::Args &)
{
    FindList &find = window.part<FindList>();
    if (!tk::call({"winfo", "exists", findWidgets::window}).toBool()) buildWindow();
    // The list is read afresh each time the window is opened.
    find.listed = findableNotes(notesFolder());
    tk::call({"set", "::scrivletFindQuery", ""});  // narrows, through the trace
    tk::call({"wm", "deiconify", findWidgets::window});
    tk::call({"raise", findWidgets::window});
    tk::call({"focus", findWidgets::search});
    // It follows the folder while it is open.
    watchNoteFolders(window);
    return tk::breakResult();
}

// Row numbers may shift when the folder is read again, so the choice is remembered by its file and
// looked up afterwards. If that file is gone or no longer matches the query, the first row stays
// selected.
tk::Obj findFollow(NoteWindow &window, const tk::Args &)
{
    if (!tk::call({"winfo", "exists", findWidgets::window}).toBool()) return {};
    FindList &find = window.part<FindList>();
    std::optional<fs::path> chosen;
    const std::vector<tk::Obj> selected = tk::call({findWidgets::list, "curselection"}).elements();
    if (!selected.empty() && static_cast<size_t>(selected.front().toInt()) < find.shown.size())
        chosen = find.listed[find.shown[static_cast<size_t>(selected.front().toInt())]].file;
    find.listed = findableNotes(notesFolder());
    // Called directly, since the query has not changed and no write sets off the trace.
    findNarrow(window, {});
    if (!chosen) return {};
    for (long at = 0; at < static_cast<long>(find.shown.size()); ++at)
        if (find.listed[find.shown[static_cast<size_t>(at)]].file == *chosen) {
            tk::call({findWidgets::list, "selection", "clear", 0, "end"});
            tk::call({findWidgets::list, "selection", "set", at});
            tk::call({findWidgets::list, "activate", at});
            tk::call({findWidgets::list, "see", at});
        }
    return {};
}

tk::Obj findNarrow(NoteWindow &window, const tk::Args &)
{
    FindList &find = window.part<FindList>();
    find.shown = narrowNotes(find.listed, tk::call({"set", "::scrivletFindQuery"}).str());
    showNarrowed(find);
    return {};
}

tk::Obj findMove(NoteWindow &window, const tk::Args &args)
{
    FindList &find = window.part<FindList>();
    if (find.shown.empty()) return tk::breakResult();
    const std::vector<tk::Obj> selected = tk::call({findWidgets::list, "curselection"}).elements();
    // With no row selected the count starts at -1, so Down gives row 0; Up gives -2, which is
    // clamped to 0. At the last of 3 rows, Down gives 3 and stays at 2. The early return above
    // keeps the upper bound from falling below 0.
    long long at = selected.empty() ? -1 : selected.front().toInt();
    at = std::clamp<long long>(at + args[0].toInt(), 0, static_cast<long long>(find.shown.size()) - 1);
    tk::call({findWidgets::list, "selection", "clear", 0, "end"});
    tk::call({findWidgets::list, "selection", "set", at});
    tk::call({findWidgets::list, "activate", at});
    tk::call({findWidgets::list, "see", at});
    return tk::breakResult();
}

// The chosen note: brought to the front where a window shows it, else
// opened in a new note window, as the new-note button starts one.
tk::Obj findOpen(NoteWindow &window, const tk::Args &)
{
    FindList &find = window.part<FindList>();
    const std::vector<tk::Obj> selected = tk::call({findWidgets::list, "curselection"}).elements();
    if (selected.empty()) return tk::breakResult();
    const size_t at = static_cast<size_t>(selected.front().toInt());
    if (at >= find.shown.size()) return tk::breakResult();
    // A copy, since findClose empties `listed` before the path is used.
    const fs::path file = find.listed[find.shown[at]].file;
    findClose(window, {});
    // This window is tried first, then the others, and a new window starts only when none of them
    // shows the note.
    if (window.bound() && sameFile(window.binding()->path, file)) {
        tk::call({"raise", widgets::window});
        tk::call({"focus", "-force", widgets::notes});
    } else if (!raiseWindowShowingNote(utf8Text(file))) {
        startNoteWindow({utf8Text(file)});
    }
    return tk::breakResult();
}

// Also works when the window is already gone. The note window's part stays, so its lists are
// emptied here and the notes' texts are not kept in memory.
tk::Obj findClose(NoteWindow &window, const tk::Args &)
{
    FindList &find = window.part<FindList>();
    if (tk::call({"winfo", "exists", findWidgets::window}).toBool()) tk::call({"destroy", findWidgets::window});
    find.listed.clear();
    find.shown.clear();
    watchNoteFolders(window);
    return tk::breakResult();
}
