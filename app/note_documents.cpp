// Opening, saving, save-as and the autosave tick.
#include "app/note_documents.hpp"

#include "app/accent_themes.hpp"
#include "formatting/tag_styles.hpp"
#include "note/state.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "platform/atomic_file.hpp"
#include "platform/read_file.hpp"
#include "platform/file_names.hpp"
#include "platform/tcl.hpp"
#include "storage/note_format.hpp"
#include "storage/pictures.hpp"

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace {

constexpr int autoSaveMilliseconds = 3000;
constexpr const char *openDialogTitle = "Choose a note:";
constexpr const char *saveDialogTitle = "Save your note:";
constexpr const char *noteFileLabel = "Scrivlet file";
constexpr const char *noteFilePattern = "*.scrvlt";
constexpr const char *noteExtension = ".scrvlt";
constexpr const char *pictureDialogTitle = "Choose an Image:";
constexpr const char *pictureDialogFolder = "~/Pictures";

struct FileType {
    const char *label;
    const char *pattern;
};
constexpr FileType pictureFileTypes[] = {{"PNG", "*.png"}, {"JPG", "*.jpg"}, {"JPEG", "*.jpeg"}};

tk::Obj pictureFileTypeList()
{
    std::vector<tk::Obj> types;
    for (const FileType &type : pictureFileTypes) types.push_back(tk::Obj::list({type.label, type.pattern}));
    return tk::Obj::list(types);
}

std::filesystem::path utf8Path(const std::string &text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

tk::Obj noteFileTypes()
{
    return tk::Obj::list({tk::Obj::list({noteFileLabel, noteFilePattern})});
}

void showInformation(const std::string &message)
{
    tk::call({"tk_messageBox", "-type", "ok", "-icon", "info", "-title", " ", "-message", message});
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
    NoteFile file;
    LoadedPictures pictures;
    const AccentTheme *theme = nullptr;
};

PreparedNote prepareNote(const std::string &path)
{
    const std::string bytes = platform::readWholeFile(utf8Path(path), largestNoteFile);
    PreparedNote note;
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

tk::Obj openFile(const std::string &path)
{
    if (path.empty()) throw std::runtime_error("cannot open a note: no file name was given");
    // A note that cannot be read, parsed or shown whole fails here, and the
    // window, its binding and its theme stay as they were.
    PreparedNote note = prepareNote(path);

    openedFileName = path;
    tk::call({widgets::notes, "delete", "1.0", "end"});
    tk::call({widgets::notes, "insert", "end", note.file.content});
    if (note.file.style) {
        configureTagsForOpenedNote();
        if (const AccentTheme *theme = activeAccentTheme())
            tk::call({widgets::notes, "tag", "configure", "emphColor", "-foreground", theme->colour});
        applyStyleRuns(*note.file.style);
    }
    if (note.file.images) embedNotePictures(std::move(note.pictures));
    if (note.theme) applyAccentTheme(*note.theme);
    saved = true;
    showInformation("Successfully opened note " + quotedName(path));
    return tk::breakResult();
}

// Writes the full note into the bound file.
void writeBoundNote()
{
    const std::string &path = *openedFileName;
    std::string bytes;
    try {
        bytes = encodeNoteText(writeNoteText());
    } catch (const std::exception &error) {
        throw std::runtime_error("cannot save note " + path + ": " + error.what());
    }
    platform::replaceFileAtomically(utf8Path(path), bytes);
}

tk::Obj saveNoteAs()
{
    const std::string path = tk::call({"tk_getSaveFile", "-title", saveDialogTitle, "-initialdir", notesFolder,
                                       "-filetypes", noteFileTypes(), "-defaultextension", noteExtension})
                                 .str();
    if (path.empty()) return tk::breakResult();
    // Plain text; the next autosave tick writes the whole note. The window
    // is bound only once the file is there.
    const std::string text = tk::call({widgets::notes, "get", "1.0", "end"}).str();
    std::string bytes;
    try {
        bytes = encodeNoteText(text);
    } catch (const std::exception &error) {
        throw std::runtime_error("cannot save note as " + path + ": " + error.what());
    }
    platform::replaceFileAtomically(utf8Path(path), bytes);
    saved = true;
    openedFileName = path;
    showInformation("Successfully saved note as " + quotedName(path));
    return tk::breakResult();
}

tk::Obj saveNote()
{
    keepPictureListUpToDate();
    if (!openedFileName) return saveNoteAs();
    writeBoundNote();
    saved = true;
    return tk::breakResult();
}

tk::Obj autoSave()
{
    // A failed save is reported and the next tick comes all the same: a
    // folder that is back, or a disk with room again, is saved to then.
    // The same failure tick after tick is reported once.
    static std::string lastFailure;
    try {
        if (saved && openedFileName) saveNote();
        lastFailure.clear();
    } catch (const std::exception &error) {
        const std::string message = std::string("autosave: ") + error.what();
        if (message != lastFailure) tk::reportError(message);
        lastFailure = message;
    }
    tk::call({"after", autoSaveMilliseconds, "autoSave"});
    return {};
}

}  // namespace

tk::Obj openFileChoose(const tk::Args &)
{
    const std::string path = tk::call({"tk_getOpenFile", "-title", openDialogTitle, "-initialdir", notesFolder,
                                       "-filetypes", noteFileTypes()})
                                 .str();
    if (path.empty()) return tk::breakResult();
    return openFile(path);
}

tk::Obj openFileCommand(const tk::Args &args) { return openFile(args[0].str()); }
tk::Obj saveNoteCommand(const tk::Args &) { return saveNote(); }
tk::Obj saveNoteAsCommand(const tk::Args &) { return saveNoteAs(); }
tk::Obj autoSaveCommand(const tk::Args &) { return autoSave(); }

// Inserting a picture (the formatting bar's picture button): the picture
// dialog, then the picture joins the note at the cursor.
tk::Obj photoInserter(const tk::Args &)
{
    const auto when = std::chrono::system_clock::now();
    const long number = reservePictureNumber();  // a cancelled dialog uses up the number
    const std::string chosen = tk::call({"tk_getOpenFile", "-title", pictureDialogTitle, "-initialdir",
                                         pictureDialogFolder, "-filetypes", pictureFileTypeList()})
                                   .str();
    if (chosen.empty()) return {};
    insertPicture(chosen, number, when);
    return {};
}

tk::Obj clearCacheCommand(const tk::Args &)
{
    clearCache();
    return {};
}
