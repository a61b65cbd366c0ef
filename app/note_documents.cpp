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
#include "app/window_controls.hpp"
#include "app/note_windows.hpp"
#include "app/outside_changes.hpp"
#include "formatting/tag_styles.hpp"
#include "note/state.hpp"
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
std::string currentNoteText()
{
    keepPictureListUpToDate();
    return writeNoteText();
}

// Whether anything changed the note since it was last opened or saved:
// typing, deleting (a picture too), pasting, undo and redo set the text
// area's modified flag; every other command that changes the note counts
// in `noteChanges`. Asking costs nothing, whatever the note's size.
bool noteChangedSinceSaved()
{
    return noteChanges != savedNoteChanges || tk::call({widgets::notes, "edit", "modified"}).toBool();
}

namespace {

// The note as it stands now is the one in its file.
void markNoteSaved()
{
    savedNoteChanges = noteChanges;
    tk::call({widgets::notes, "edit", "modified", 0});
}

}  // namespace

void bindTo(const std::string &path, std::string text, std::optional<platform::FileIdentity> identity)
{
    bindNote(path, std::move(text), identity);
    markNoteSaved();
    noteBindingChanged();
}

namespace {

void rememberNote(std::string text, std::optional<platform::FileIdentity> identity)
{
    lastNoteText = std::move(text);
    lastFileIdentity = identity;
    markNoteSaved();
}

}  // namespace

void writeBoundNote(const std::string &text)
{
    // A file deleted elsewhere is not made again behind the user's back:
    // the note becomes unbound and says so.
    if (boundNoteFileGone()) return;
    const std::string path = *openedFileName;
    const SavedNote saved = saveNoteFile(path, text, lastFileIdentity);
    if (!saved.conflictCopy) {
        rememberNote(text, saved.identity);
        return;
    }
    bindTo(saved.path, text, saved.identity);
    tk::reportError("note " + path + " was changed elsewhere since this window read or saved it; kept it, and saved this window's note as " + *openedFileName);
    // One entry per window: the one of the file it showed goes.
    keepNoteAtLogin(*openedFileName, true);
}

namespace {

// Saves the bound note when something changed it since it was last read
// or written, and the note writer's text differs from what was.
void saveIfChanged()
{
    if (!noteChangedSinceSaved()) return;
    std::string text = currentNoteText();
    if (text != lastNoteText) writeBoundNote(text);
    else markNoteSaved();
}

FailureEpisode autosaveFailures;

// The autosave tick comes only while a change waits to be saved: a note
// nobody edits wakes no timer. Off until the window starts its timers.
bool autosavePending()
{
    if (noteState.autosaveTimer.empty()) return false;
    try {
        tk::call({"after", "info", noteState.autosaveTimer});
        return true;
    } catch (const tk::TclError &) {
        return false;  // it has run, or someone cancelled it
    }
}

// Opens the note in `path` as one step: everything is read and prepared
// first; then the text area's content is replaced, the window bound and
// what the file holds remembered, with no turn of the event loop in
// between, so no autosave tick ever sees half of it. A note someone asked
// for says that it opened; one coming back at login (`announce` false)
// opens without a word.
tk::Obj openFile(const std::string &path, bool announce = true)
{
    if (path.empty()) throw std::runtime_error("cannot open a note: no file name was given");
    // A note that another window shows comes to the front there, once.
    if (raiseWindowShowingNote(path)) return tk::breakResult();
    // A note that cannot be read, parsed or shown whole fails here, and the
    // window, its binding and its theme stay as they were.
    showReadNote(path, readNote(path));
    if (openedFileName) keepNoteAtLogin(path, true);
    if (announce) showInformation("Successfully opened note " + quotedName(path));
    return tk::breakResult();
}

}  // namespace

void showReadNote(const std::string &path, ReadNote read)
{
    PreparedNote note = prepareNote(path, std::move(read));
    const NoteFile &file = note.read.file;
    tk::call({widgets::notes, "delete", "1.0", "end"});
    tk::call({widgets::notes, "insert", "end", file.document.text});
    // Pictures first: the style runs count them.
    embedNotePictures(std::move(note.pictures));
    if (file.hasStyle) {
        configureTagsForOpenedNote();
        if (const AccentTheme *theme = activeAccentTheme())
            tk::call({widgets::notes, "tag", "configure", emphasisTag, "-foreground", theme->colour});
        applyStyleRuns(file.document.runs);
    }
    if (note.theme) setAccentTheme(*note.theme);
    // Undo starts here: it never takes the text back to the earlier note.
    tk::call({widgets::notes, "edit", "reset"});
    if (file.isNote) {
        // A note nobody edits is never written back, whatever form its file has.
        bindTo(path, std::move(note.read.shownText), note.read.identity);
    } else {
        // Some other text file: its text is the note's, and the file is
        // never written; the first save asks for a note file.
        bindNote(std::nullopt, std::nullopt, std::nullopt);
        markNoteSaved();
        noteBindingChanged();
    }
}

namespace {

tk::Obj saveNoteAs()
{
    const std::string path = showFileDialog({true, saveDialogTitle, utf8Text(notesFolder()), noteFileTypes, noteExtension});
    if (path.empty()) return tk::breakResult();
    // The whole note at once. The window is bound only once the file is there.
    const std::string text = currentNoteText();
    const platform::FileIdentity identity = saveNoteFileAs(path, text);
    bindTo(path, text, identity);
    keepNoteAtLogin(path, true);
    showInformation("Successfully saved note as " + quotedName(path));
    return tk::breakResult();
}

tk::Obj saveNote()
{
    keepPictureListUpToDate();
    if (!openedFileName) return saveNoteAs();
    writeBoundNote(currentNoteText());
    return tk::breakResult();
}

tk::Obj autoSave()
{
    // An unbound note waits for its first save, which asks for a name.
    if (!openedFileName) return {};
    // A failed save is reported and the next tick comes all the same: a
    // folder that is back, or a disk with room again, is saved to then.
    // The same failure tick after tick is reported once.
    // Armed first: the ticks go on while a failure's message waits for OK.
    armAutosave();
    try {
        saveIfChanged();
        autosaveFailures.succeeded();
    } catch (const std::exception &error) {
        autosaveFailures.failed(std::string("autosave: ") + error.what());
    }
    // Saved, and nothing changed meanwhile: no tick until the next change.
    if (!noteChangedSinceSaved() && autosavePending()) {
        tk::call({"after", "cancel", noteState.autosaveTimer});
        noteState.autosaveTimer.clear();
    }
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
std::optional<std::string> rescueNote()
{
    const std::string text = currentNoteText();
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
    bindTo(path, text, rescued.file->identity);
    return openedFileName;
}

// Asks before an unbound note with text leaves the window, by quitting or
// for another note. No lets it go; Yes saves it under a name the user
// chooses, after which another note may come (quitting keeps the window
// open, saved or not); Cancel keeps it. True when it may go.
bool askBeforeLeaving(bool quitting)
{
    const std::string answer =
        tk::call({"tk_messageBox", "-type", "yesnocancel", "-icon", "warning", "-default", quitting ? "no" : "yes",
                  "-title", questionTitle, "-message", quitting ? saveQuestion : std::string(openQuestion),
                  "-parent", widgets::window})
            .str();
    if (answer == "no") return true;
    if (answer != "yes") return false;
    if (!quitting) {
        saveNoteAs();
        return openedFileName.has_value();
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

tk::Obj openFileChoose(const tk::Args &)
{
    return showingFailure([] {
        if (!leaveNote(NoteLeaving::openAnother)) return tk::breakResult();
        const std::string path = showFileDialog({false, openDialogTitle, utf8Text(notesFolder()), noteFileTypes, nullptr});
        if (path.empty()) return tk::breakResult();
        return openFile(path);
    });
}

static tk::Obj openByPath(const std::string &path, bool announce)
{
    return showingFailure([&] {
        if (!leaveNote(NoteLeaving::openAnother)) return tk::breakResult();
        return openFile(path, announce);
    });
}

tk::Obj openFileCommand(const tk::Args &args) { return openByPath(args[0].str(), true); }
tk::Obj restoreNoteCommand(const tk::Args &args) { return openByPath(args[0].str(), false); }

tk::Obj saveNoteCommand(const tk::Args &) { return showingFailure(saveNote); }
tk::Obj saveNoteAsCommand(const tk::Args &) { return showingFailure(saveNoteAs); }
tk::Obj autoSaveCommand(const tk::Args &) { return autoSave(); }

void startAutosave()
{
    noteState.autosaveOn = true;
    noteState.autosaveTimer.clear();
    tk::call({"bind", widgets::notes, "<<Modified>>", commands::noteModified.name});
    if (noteChangedSinceSaved()) armAutosave();
}

void armAutosave()
{
    if (!noteState.autosaveOn || autosavePending()) return;
    noteState.autosaveTimer = tk::call({"after", autoSaveMilliseconds, commands::autoSave.name}).str();
}

tk::Obj noteModified(const tk::Args &)
{
    // The flag goes both ways, and a save clears it: only a change counts.
    if (tk::call({widgets::notes, "edit", "modified"}).toBool()) armAutosave();
    return {};
}

// Inserting a picture (the formatting bar's picture button): the picture
// dialog, then the picture joins the note at the cursor.
tk::Obj photoInserter(const tk::Args &)
{
    return showingFailure([] {
        const auto when = std::chrono::system_clock::now();
        const long number = reservePictureNumber();  // a cancelled dialog uses up the number
        const std::string chosen =
            showFileDialog({false, pictureDialogTitle, pictureDialogFolder, pictureFileTypes, nullptr});
        if (chosen.empty()) return tk::Obj();
        insertPicture(chosen, number, when);
        return tk::Obj();
    });
}

bool leaveNote(NoteLeaving situation)
{
    const bool quitting = situation == NoteLeaving::quit;
    if (situation != NoteLeaving::openAnother) {
        // A note whose file was deleted elsewhere leaves as an unbound one.
        boundNoteFileGone();
    } else if (openedFileName) {
        // As the autosave tick would; a failure throws, and the note stays.
        saveIfChanged();
        if (openedFileName) return true;
        // Its file was deleted elsewhere: it leaves as an unbound note.
    }
    if (!openedFileName) {
        // Nothing to keep, and no entry: a blank note does not come back.
        if (isBlankText(tk::call({widgets::notes, "get", "1.0", "end"}).str())) return true;
        if (situation != NoteLeaving::sessionEnd) return askBeforeLeaving(quitting);
        if (!rescueNote()) return false;
    } else {
        const std::string path = *openedFileName;
        std::optional<std::string> failure;
        try {
            saveIfChanged();
        } catch (const std::exception &error) {
            tk::reportError(error.what());
            failure = error.what();
        }
        if (failure) {
            // The bound file refuses: the note goes where a rescue goes.
            const std::optional<std::string> rescued = rescueNote();
            if (quitting)
                reportFailure(rescued ? "cannot save note " + path + " (" + *failure + "); it was rescued as " + *rescued
                                      : "cannot save note " + path + " (" + *failure +
                                            ") nor rescue it anywhere; the window stays open so that nothing is lost");
            if (!rescued) return false;
        }
        if (quitting) {
            // Closed on purpose: the note stays closed at the next login.
            forgetNoteAtLogin(path);
            if (openedFileName != path) forgetNoteAtLogin(*openedFileName);
            return true;
        }
    }
    // One entry per window: a rescue's file takes the place of the entry
    // of the file the window showed before.
    keepNoteAtLogin(*openedFileName, true);
    return true;
}
