// Opening, saving, save-as and the autosave tick.
#include "app/note_documents.hpp"
#include "app/commands.hpp"
#include "app/program_directory.hpp"

#include "app/accent_themes.hpp"
#include "app/autostart.hpp"
#include "app/session_end.hpp"
#include "app/dialog_titles.hpp"
#include "app/failure_messages.hpp"
#include "app/file_dialogs.hpp"
#include "app/undo_history.hpp"
#include "app/window_controls.hpp"
#include "app/note_windows.hpp"
#include "app/outside_changes.hpp"
#include "formatting/tag_styles.hpp"
#include "note/note_window.hpp"
#include "note/tag_names.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "platform/file_names.hpp"
#include "platform/tcl.hpp"
#include "storage/note_file.hpp"
#include "app/text_area.hpp"
#include "platform/utf8_paths.hpp"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr const char *noteFileLabel = "Scrivlet file";
constexpr const char *noteFilePattern = "*.scrvlt";
constexpr const char *pictureDialogFolder = "~/Pictures";

const std::vector<DialogFileType> noteFileTypes{{noteFileLabel, {noteFilePattern}, {}}};
// Cameras name their files in capitals; on Windows the patterns match either.
const std::vector<DialogFileType> pictureFileTypes{
    {"PNG", {"*.png", "*.PNG"}, {"image/png"}},
    {"JPG", {"*.jpg", "*.JPG"}, {"image/jpeg"}},
    {"JPEG", {"*.jpeg", "*.JPEG"}, {"image/jpeg"}},
};

void showInformation(const std::string &message)
{
    tk::call({"tk_messageBox", "-type", "ok", "-icon", "info", "-title", messageTitle, "-message", message});
}

std::string quotedName(const std::string &path)
{
    return "\"" + platform::shownName(path) + "\"   ";
}

// Everything an open needs, read and checked before the window is touched.
struct PreparedNote {
    ReadNote read;
    LoadedPictures pictures;
    const AccentTheme *theme = nullptr;
};

PreparedNote prepareNote(const std::string &path, ReadNote read)
{
    PreparedNote note;
    note.read = std::move(read);
    const NoteFile &file = note.read.file;
    try {
        if (file.hasImages) note.pictures = loadNotePictures(file.document.pictures);
    } catch (const std::exception &error) {
        throw noteOpenError(path, error.what());
    }
    if (file.hasColortheme) note.theme = themeOfLine(file.document.themeLine);
    return note;
}

}  // namespace

// The text the note writer gives for the note as it stands, with the
// picture list brought up to date first, as every save does.
std::string currentNoteText(NoteWindow &window)
{
    keepPictureListUpToDate(window);
    return writeNoteText(window);
}

// Whether anything changed the note since it was last opened or saved:
// typing, deleting (a picture too), pasting, undo and redo set the text
// area's modified flag; every other command that changes the note counts
// in the window's change counter. Asking costs nothing, whatever the note's size.
bool noteChangedSinceSaved(const NoteWindow &window)
{
    return window.changedSinceSaved() || tk::call({widgets::notes, "edit", "modified"}).toBool();
}

namespace {

// The note as it stands now is the one in its file.
void markNoteSaved(NoteWindow &window)
{
    window.markSaved();
    tk::call({widgets::notes, "edit", "modified", 0});
}

}  // namespace

void bindTo(NoteWindow &window, const std::string &path, std::string text,
            std::optional<platform::FileIdentity> identity)
{
    window.bind({path, std::move(text), identity});
    markNoteSaved(window);
    noteBindingChanged(window);
}

namespace {

void rememberNote(NoteWindow &window, std::string text, std::optional<platform::FileIdentity> identity)
{
    window.remember(std::move(text), identity);
    markNoteSaved(window);
}

}  // namespace

void writeBoundNote(NoteWindow &window, const std::string &text)
{
    // A file deleted elsewhere is not made again behind the user's back:
    // the note becomes unbound and says so.
    if (boundNoteFileGone(window)) return;
    const Binding &binding = window.binding().value();
    const std::string path = binding.path;
    const SavedNote saved = saveNoteFile(path, text, binding.identity);
    if (!saved.conflictCopy) {
        rememberNote(window, text, saved.identity);
        return;
    }
    bindTo(window, saved.path, text, saved.identity);
    tk::reportError("note " + path + " was changed elsewhere since this window read or saved it; kept it, and saved this window's note as " + saved.path);
    // One entry per window: the one of the file it showed goes.
    keepNoteAtLogin(window, saved.path, true);
}

namespace {

// Saves the bound note when something changed it since it was last read
// or written, and the note writer's text differs from what was.
void saveIfChanged(NoteWindow &window)
{
    if (!noteChangedSinceSaved(window)) return;
    std::string text = currentNoteText(window);
    if (text != window.binding().value().lastText) writeBoundNote(window, text);
    else markNoteSaved(window);
}

// The same autosave failure, tick after tick, is reported once.
struct AutosaveFailures {
    FailureEpisode episode;
};

// The autosave tick comes only while a change waits to be saved: a note
// nobody edits wakes no timer. Off until the window starts its timers.
bool autosavePending(const NoteWindow &window)
{
    return window.autosave && window.autosave->pending();
}

// Opens the note in `path` as one step: everything is read and prepared
// first; then the text area's content is replaced, the window bound and
// what the file holds remembered, with no turn of the event loop in
// between, so no autosave tick ever sees half of it. A note someone asked
// for says that it opened; one coming back at login (`announce` false)
// opens without a word.
tk::Obj openFile(NoteWindow &window, const std::string &path, bool announce = true)
{
    if (path.empty()) throw std::runtime_error("cannot open a note: no file name was given");
    // A note that another window shows comes to the front there, once.
    if (raiseWindowShowingNote(path)) return tk::breakResult();
    // A note that cannot be read, parsed or shown whole fails here, and the
    // window, its binding and its theme stay as they were.
    showReadNote(window, path, readNote(path));
    if (window.bound()) keepNoteAtLogin(window, path, true);
    if (announce) showInformation("Successfully opened note " + quotedName(path));
    return tk::breakResult();
}

}  // namespace

void showReadNote(NoteWindow &window, const std::string &path, ReadNote read)
{
    PreparedNote note = prepareNote(path, std::move(read));
    const NoteFile &file = note.read.file;
    {
        // Undo starts anew below: the old note's text and the new one's are
        // never recorded.
        tk::call({widgets::notes, "edit", "reset"});
        const undo::Unrecorded unrecorded(window);
        tk::call({widgets::notes, "delete", "1.0", "end"});
        tk::call({widgets::notes, "insert", "end", file.document.text});
        // Pictures first: the style runs count them.
        embedNotePictures(window, std::move(note.pictures));
    }
    if (file.hasStyle) {
        configureTagsForOpenedNote(window.theme());
        tk::call({widgets::notes, "tag", "configure", emphasisTag, "-foreground", window.theme().colour});
        applyStyleRuns(file.document.runs);
    }
    if (note.theme) setAccentTheme(window, *note.theme);
    // Undo starts here: it never takes the text back to the earlier note.
    tk::call({widgets::notes, "edit", "reset"});
    if (file.isNote) {
        // A note nobody edits is never written back, whatever form its file has.
        bindTo(window, path, std::move(note.read.shownText), note.read.identity);
    } else {
        // Some other text file: its text is the note's, and the file is
        // never written; the first save asks for a note file.
        window.unbind();
        markNoteSaved(window);
        noteBindingChanged(window);
    }
}

namespace {

tk::Obj saveNoteAs(NoteWindow &window)
{
    const std::string path = showFileDialog({true, saveDialogTitle, utf8Text(notesFolder()), noteFileTypes, noteExtension});
    if (path.empty()) return tk::breakResult();
    // The whole note at once. The window is bound only once the file is there.
    const std::string text = currentNoteText(window);
    const platform::FileIdentity identity = saveNoteFileAs(path, text);
    bindTo(window, path, text, identity);
    keepNoteAtLogin(window, path, true);
    showInformation("Successfully saved note as " + quotedName(path));
    return tk::breakResult();
}

tk::Obj saveNote(NoteWindow &window)
{
    keepPictureListUpToDate(window);
    if (!window.bound()) return saveNoteAs(window);
    writeBoundNote(window, currentNoteText(window));
    return tk::breakResult();
}

tk::Obj autoSave(NoteWindow &window)
{
    // An unbound note waits for its first save, which asks for a name.
    if (!window.bound()) return {};
    // A failed save is reported and the next tick comes all the same: a
    // folder that is back, or a disk with room again, is saved to then.
    // The same failure tick after tick is reported once.
    // Armed first: the ticks go on while a failure's message waits for OK.
    armAutosave(window);
    FailureEpisode &failures = window.part<AutosaveFailures>().episode;
    try {
        saveIfChanged(window);
        failures.succeeded();
    } catch (const std::exception &error) {
        failures.failed(std::string("autosave: ") + error.what());
    }
    // Saved, and nothing changed meanwhile: no tick until the next change.
    if (!noteChangedSinceSaved(window) && autosavePending(window)) window.autosave->cancel();
    return {};
}

// A command that failed: its error goes on its way to stderr as any
// command's does, and then shows on screen.
template <typename Command>
tk::Obj showingFailure(Command command)
{
    try {
        return command();
    } catch (const std::exception &error) {
        showFailureSoon(error.what());
        throw;
    }
}

// Writes the whole note into a new file of its own, named as rescued and
// when, in the first place that takes it (rescueNoteFile), binds the
// window to it and returns its path. Nothing took it: nullopt, with the
// note's whole text on stderr.
std::optional<std::string> rescueNote(NoteWindow &window)
{
    const std::string text = currentNoteText(window);
    const RescuedNote rescued = rescueNoteFile(notesFolder(), text);
    if (!rescued.file) {
        tk::reportError("cannot rescue the unsaved note anywhere (" + rescued.refusals +
                        "); its whole text follows, between the lines of dashes");
        std::fputs("-----\n", stderr);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputs("\n-----\n", stderr);
        std::fflush(stderr);
        return std::nullopt;
    }
    const std::string path = utf8Text(rescued.file->path);
    tk::reportError("the unsaved note was rescued as " + path +
                    (rescued.refusals.empty() ? "" : " (" + rescued.refusals + ")"));
    // Bound to the rescued file from now on: a second end of the session
    // (a session manager's save, then its end) saves there, not anew.
    bindTo(window, path, text, rescued.file->identity);
    return window.path();
}

// Asks before an unbound note with text leaves the window, by quitting or
// for another note. No lets it go; Yes saves it under a name the user
// chooses, after which another note may come (quitting keeps the window
// open, saved or not); Cancel keeps it. True when it may go.
bool askBeforeLeaving(NoteWindow &window, bool quitting)
{
    const std::string answer =
        tk::call({"tk_messageBox", "-type", "yesnocancel", "-icon", "warning", "-default", quitting ? "no" : "yes",
                  "-title", questionTitle, "-message", quitting ? saveQuestion : std::string(openQuestion),
                  "-parent", widgets::window})
            .str();
    if (answer == "no") return true;
    if (answer != "yes") return false;
    if (!quitting) {
        saveNoteAs(window);
        return window.bound();
    }
    // A failure has shown itself.
    try {
        tk::call({commands::saveNoteAs.name});
    } catch (const tk::TclError &error) {
        tk::reportError(error.what());
    }
    return false;
}

}  // namespace

tk::Obj openFileChoose(NoteWindow &window, const tk::Args &)
{
    return showingFailure([&] {
        if (!leaveNote(window, NoteLeaving::openAnother)) return tk::breakResult();
        const std::string path = showFileDialog({false, openDialogTitle, utf8Text(notesFolder()), noteFileTypes, nullptr});
        if (path.empty()) return tk::breakResult();
        return openFile(window, path);
    });
}

static tk::Obj openByPath(NoteWindow &window, const std::string &path, bool announce)
{
    return showingFailure([&] {
        if (!leaveNote(window, NoteLeaving::openAnother)) return tk::breakResult();
        return openFile(window, path, announce);
    });
}

tk::Obj openFileCommand(NoteWindow &window, const tk::Args &args) { return openByPath(window, args[0].str(), true); }
tk::Obj restoreNoteCommand(NoteWindow &window, const tk::Args &args)
{
    return openByPath(window, args[0].str(), false);
}

tk::Obj saveNoteCommand(NoteWindow &window, const tk::Args &)
{
    return showingFailure([&] { return saveNote(window); });
}
tk::Obj saveNoteAsCommand(NoteWindow &window, const tk::Args &)
{
    return showingFailure([&] { return saveNoteAs(window); });
}
tk::Obj autoSaveCommand(NoteWindow &window, const tk::Args &) { return autoSave(window); }

void startAutosave(NoteWindow &window)
{
    window.autosave.emplace();
    tk::call({"bind", widgets::notes, "<<Modified>>", commands::noteModified.name});
    if (noteChangedSinceSaved(window)) armAutosave(window);
}

void armAutosave(NoteWindow &window)
{
    if (window.autosave) window.autosave->arm(autoSaveMilliseconds, commands::autoSave.name);
}

tk::Obj noteModified(NoteWindow &window, const tk::Args &)
{
    // The flag goes both ways, and a save clears it: only a change counts.
    if (tk::call({widgets::notes, "edit", "modified"}).toBool()) armAutosave(window);
    return {};
}

// Inserting a picture (the formatting bar's picture button): the picture
// dialog, then the picture joins the note at the cursor.
tk::Obj photoInserter(NoteWindow &window, const tk::Args &)
{
    return showingFailure([&] {
        const auto when = std::chrono::system_clock::now();
        const long number = reservePictureNumber(window);  // a cancelled dialog uses up the number
        const std::string chosen =
            showFileDialog({false, pictureDialogTitle, pictureDialogFolder, pictureFileTypes, nullptr});
        if (chosen.empty()) return tk::Obj();
        insertPicture(window, chosen, number, when);
        return tk::Obj();
    });
}

bool leaveNote(NoteWindow &window, NoteLeaving situation)
{
    const bool quitting = situation == NoteLeaving::quit;
    if (situation != NoteLeaving::openAnother) {
        // A note whose file was deleted elsewhere leaves as an unbound one.
        boundNoteFileGone(window);
    } else if (window.bound()) {
        // As the autosave tick would; a failure throws, and the note stays.
        saveIfChanged(window);
        if (window.bound()) return true;
        // Its file was deleted elsewhere: it leaves as an unbound note.
    }
    if (!window.bound()) {
        // Nothing to keep, and no entry: a blank note does not come back.
        if (isBlankText(tk::call({widgets::notes, "get", "1.0", "end"}).str())) return true;
        if (situation != NoteLeaving::sessionEnd) return askBeforeLeaving(window, quitting);
        if (!rescueNote(window)) return false;
    } else {
        const std::string path = window.binding()->path;
        std::optional<std::string> failure;
        try {
            saveIfChanged(window);
        } catch (const std::exception &error) {
            tk::reportError(error.what());
            failure = error.what();
        }
        if (failure) {
            // The bound file refuses: the note goes where a rescue goes.
            const std::optional<std::string> rescued = rescueNote(window);
            if (quitting)
                reportFailure(rescued ? "cannot save note " + path + " (" + *failure + "); it was rescued as " + *rescued
                                      : "cannot save note " + path + " (" + *failure +
                                            ") nor rescue it anywhere; the window stays open so that nothing is lost");
            if (!rescued) return false;
        }
        if (quitting) {
            // Closed on purpose: the note stays closed at the next login.
            forgetNoteAtLogin(window, path);
            if (window.path() != path) forgetNoteAtLogin(window, window.binding()->path);
            return true;
        }
    }
    // One entry per window: a rescue's file takes the place of the entry
    // of the file the window showed before.
    keepNoteAtLogin(window, window.binding()->path, true);
    return true;
}
