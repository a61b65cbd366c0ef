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
#include "formatting/tag_styles.hpp"
#include "note/state.hpp"
#include "note/tag_names.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "platform/atomic_file.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/read_file.hpp"
#include "platform/file_names.hpp"
#include "platform/tcl.hpp"
#include "storage/note_format.hpp"
#include "storage/pictures.hpp"
#include "app/text_area.hpp"
#include "platform/utf8_paths.hpp"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace {

constexpr const char *noteFileLabel = "Scrivlet file";
constexpr const char *noteFilePattern = "*.scrvlt";
constexpr const char *noteExtension = ".scrvlt";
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

// Run boundaries are positions: line.column or "end", possibly out of range
// or with a character offset, which Tk clamps. Indices naming marks, tags or
// pictures would mean something else once the text is replaced, so they
// are refused before anything is touched.
void checkRunIndices(const std::vector<StyleRun> &runs)
{
    static const std::regex index(R"((-?\d{1,9}\.-?\d{1,9}|end)([+-]\d{1,9}c)?)");
    for (size_t i = 0; i < runs.size(); ++i)
        for (const std::string *boundary : {&runs[i].start, &runs[i].end})
            if (!std::regex_match(*boundary, index))
                throw NoteFormatError("style", NoteFormatError::noOffset,
                                      "run " + std::to_string(i + 1) + ": \"" + *boundary +
                                          "\" is not a line.column index");
}

// Everything an open needs, read and checked before the window is touched.
struct PreparedNote {
    std::optional<platform::FileIdentity> identity;  // as it was just before reading
    NoteFile file;
    LoadedPictures pictures;
    const AccentTheme *theme = nullptr;
};

PreparedNote prepareNote(const std::string &path)
{
    PreparedNote note;
    note.identity = platform::fileIdentity(utf8Path(path));
    const std::string bytes = platform::readWholeFile(utf8Path(path), largestNoteFile);
    try {
        note.file = parseNoteText(decodeNoteBytes(bytes));
        if (note.file.style) checkRunIndices(*note.file.style);
        if (note.file.images) note.pictures = loadNotePictures(*note.file.images);
    } catch (const std::exception &error) {
        throw std::runtime_error("cannot open note " + path + ": " + error.what());
    }
    if (note.file.colortheme) note.theme = themeOfLine(*note.file.colortheme);
    return note;
}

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

// The note as it stands now is the one in its file.
void markNoteSaved()
{
    savedNoteChanges = noteChanges;
    tk::call({widgets::notes, "edit", "modified", 0});
}

// Binds the window to `path` with what the file holds now, and tells
// whoever follows the binding.
void bindTo(const std::string &path, std::string text, std::optional<platform::FileIdentity> identity)
{
    bindNote(path, std::move(text), identity);
    markNoteSaved();
    noteBindingChanged();
}

void rememberNote(std::string text, std::optional<platform::FileIdentity> identity)
{
    lastNoteText = std::move(text);
    lastFileIdentity = identity;
    markNoteSaved();
}

// The local time in a form a file name can hold: "2026-12-17 18.04.31".
std::string fileNameTime()
{
    const std::time_t now = std::time(nullptr);
    const std::tm *local = std::localtime(&now);
    if (!local) throw std::runtime_error("cannot read the local time");
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", local);
    return text;
}

std::string noteBytes(const std::string &path, const std::string &text, const char *action)
{
    try {
        return encodeNoteText(text);
    } catch (const std::exception &error) {
        throw std::runtime_error(std::string("cannot ") + action + " " + path + ": " + error.what());
    }
}

// Writes `text` into the bound file. When another program, or another note
// window, changed the file since this window last read or wrote it, the
// file is left alone: the note goes into a conflict copy beside it, and
// the window is bound to the copy from then on.
// The check and the replacement are one step for every note window
// (platform/exclusive_file.hpp), and the copy's name is claimed with the
// copy, so windows that save one file at the same moment each keep theirs.
void writeBoundNote(const std::string &text)
{
    const std::string path = *openedFileName;
    const std::string bytes = noteBytes(path, text, "save note");
    std::optional<platform::FileIdentity> written;
    if (lastFileIdentity && platform::fileIdentity(utf8Path(path)))
        written = platform::replaceFileIfUnchanged(utf8Path(path), bytes, *lastFileIdentity);
    else
        written = platform::replaceFileAtomically(utf8Path(path), bytes);
    if (written) {
        rememberNote(text, written);
        return;
    }
    const std::filesystem::path file = utf8Path(path);
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const platform::NewFile copy = platform::writeNewFile(
        folder, utf8Text(file.stem()) + " (conflict " + fileNameTime() + ")", noteExtension, bytes);
    bindTo(utf8Text(copy.path), text, copy.identity);
    tk::reportError("note " + path + " was changed elsewhere since this window read or saved it; kept it, and saved this window's note as " + *openedFileName);
    keepNoteAtLogin(*openedFileName, false);
}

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
    PreparedNote note = prepareNote(path);

    tk::call({widgets::notes, "delete", "1.0", "end"});
    tk::call({widgets::notes, "insert", "end", note.file.content});
    // Pictures first: the style runs count them.
    embedNotePictures(std::move(note.pictures));
    if (note.file.style) {
        configureTagsForOpenedNote();
        if (const AccentTheme *theme = activeAccentTheme())
            tk::call({widgets::notes, "tag", "configure", emphasisTag, "-foreground", theme->colour});
        applyStyleRuns(*note.file.style);
    }
    if (note.theme) setAccentTheme(*note.theme);
    // Undo starts here: it never takes the text back to the earlier note.
    tk::call({widgets::notes, "edit", "reset"});
    if (note.file.isNote) {
        // A note nobody edits is never written back, whatever form its file has.
        bindTo(path, currentNoteText(), note.identity);
        keepNoteAtLogin(path, true);
    } else {
        // Some other text file: its text is the note's, and the file is
        // never written; the first save asks for a note file.
        bindNote(std::nullopt, std::nullopt, std::nullopt);
        markNoteSaved();
        noteBindingChanged();
    }
    if (announce) showInformation("Successfully opened note " + quotedName(path));
    return tk::breakResult();
}

tk::Obj saveNoteAs()
{
    const std::string path = showFileDialog({true, saveDialogTitle, utf8Text(notesFolder()), noteFileTypes, noteExtension});
    if (path.empty()) return tk::breakResult();
    // The whole note at once. The window is bound only once the file is there.
    const std::string text = currentNoteText();
    const platform::FileIdentity identity =
        platform::replaceFileAtomically(utf8Path(path), noteBytes(path, text, "save note as"));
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

// Before another note takes the window's place: a bound note that changed
// is saved, as the autosave tick would; an unbound one with text asks.
// False when the note stays (Cancel, or a save-as that did not happen); a
// save that fails throws, and the note stays too.
bool leaveNoteForAnother()
{
    if (openedFileName) {
        saveIfChanged();
        return true;
    }
    if (isBlankText(tk::call({widgets::notes, "get", "1.0", "end"}).str())) return true;
    const std::string answer =
        tk::call({"tk_messageBox", "-type", "yesnocancel", "-icon", "warning", "-default", "yes", "-title",
                  questionTitle, "-message", openQuestion, "-parent", widgets::window})
            .str();
    if (answer == "no") return true;
    if (answer != "yes") return false;
    saveNoteAs();
    return openedFileName.has_value();
}

}  // namespace

tk::Obj openFileChoose(const tk::Args &)
{
    return showingFailure([] {
        if (!leaveNoteForAnother()) return tk::breakResult();
        const std::string path = showFileDialog({false, openDialogTitle, utf8Text(notesFolder()), noteFileTypes, nullptr});
        if (path.empty()) return tk::breakResult();
        return openFile(path);
    });
}

static tk::Obj openByPath(const std::string &path, bool announce)
{
    return showingFailure([&] {
        if (!leaveNoteForAnother()) return tk::breakResult();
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

std::optional<std::string> saveBeforeLeaving()
try {
    if (openedFileName) saveIfChanged();
    return std::nullopt;
} catch (const std::exception &error) {
    tk::reportError(error.what());
    return error.what();
}

std::optional<std::string> rescueNote()
{
    const std::string text = currentNoteText();
    const std::optional<platform::NewFile> file =
        rescueNoteText(text, noteBytes(utf8Text(notesFolder()), text, "rescue the note into"), "rescued " + fileNameTime());
    if (!file) return std::nullopt;
    // Bound to the rescued file from now on: a second end of the session
    // (a session manager's save, then its end) saves there, not anew.
    bindTo(utf8Text(file->path), text, file->identity);
    return openedFileName;
}

