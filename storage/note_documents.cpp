// Opening, saving, save-as and the autosave tick.
#include "storage/note_documents.hpp"

#include "app/themes.hpp"
#include "app/widgets.hpp"
#include "formatting/tag_styles.hpp"
#include "platform/tcl.hpp"
#include "storage/atomic_file.hpp"
#include "storage/note_format.hpp"
#include "storage/pictures.hpp"
#include "storage/state.hpp"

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
    return "\"" + shownName(path) + "\"   ";
}

const AccentTheme *themeOfLine(const std::string &line)
{
    for (const AccentTheme &theme : accentThemes)
        if (line == theme.themeLine) return &theme;
    return nullptr;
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
    const std::string bytes = storage::readWholeFile(utf8Path(path));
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
        tk::call({widgets::notes, "tag", "configure", "emphColor", "-foreground", activeAccentTheme().colour});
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
    storage::replaceFileAtomically(utf8Path(path), bytes);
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
    storage::replaceFileAtomically(utf8Path(path), bytes);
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
    try {
        if (saved && openedFileName) saveNote();
    } catch (const std::exception &error) {
        tk::reportError(std::string("autosave: ") + error.what());
    }
    tk::call({"after", autoSaveMilliseconds, "autoSave"});
    return {};
}

const tk::CommandRegistration openFileChooseCommand("openFileChoose", [](const std::vector<tk::Obj> &) {
    const std::string path = tk::call({"tk_getOpenFile", "-title", openDialogTitle, "-initialdir", notesFolder,
                                       "-filetypes", noteFileTypes()})
                                 .str();
    if (path.empty()) return tk::breakResult();
    return openFile(path);
});
const tk::CommandRegistration openFileCommand("openFile", [](const std::vector<tk::Obj> &args) {
    if (args.size() != 1) throw std::invalid_argument("wrong # args: should be \"openFile path\"");
    return openFile(args[0].str());
});
const tk::CommandRegistration saveNoteCommand("saveNote", [](const std::vector<tk::Obj> &) { return saveNote(); });
const tk::CommandRegistration saveNoteAsCommand("saveNoteAs",
                                                [](const std::vector<tk::Obj> &) { return saveNoteAs(); });
const tk::CommandRegistration autoSaveCommand("autoSave", [](const std::vector<tk::Obj> &) { return autoSave(); });

}  // namespace

std::string shownNameDriveC(const std::string &path)
{
    const size_t drive = path.find("C:/");
    if (drive == std::string::npos) return path;
    const size_t lastSlash = path.rfind('/');
    return path.substr(0, drive) + path.substr(lastSlash + 1);
}

std::string shownNameAbsolute(const std::string &path)
{
    if (path.empty() || path.front() != '/') return path;
    return path.substr(path.rfind('/') + 1);
}

std::string shownName(const std::string &path)
{
#ifdef _WIN32
    return shownNameDriveC(path);
#else
    return shownNameAbsolute(path);
#endif
}
