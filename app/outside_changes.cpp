#include "app/outside_changes.hpp"

#include "app/autostart.hpp"
#include "app/commands.hpp"
#include "app/display_scale.hpp"
#include "app/failure_messages.hpp"
#include "app/find_note.hpp"
#include "app/note_documents.hpp"
#include "app/note_windows.hpp"
#include "app/program_directory.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/file_names.hpp"
#include "platform/folder_watch.hpp"
#include "platform/picture_photos.hpp"
#include "platform/trash.hpp"
#include "platform/utf8_paths.hpp"
#include "storage/conflict_copies.hpp"
#include "storage/note_file.hpp"
#include "storage/pictures.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// How long a change is let settle before the file is read: a tool that
// deletes a file and then writes it anew, or writes it in several steps,
// is read once, when it is done. Armed only by a change.
constexpr int settleMilliseconds = 200;

namespace noticeWidgets {
constexpr const char *frame = ".window.elsewhere";
constexpr const char *text = ".window.elsewhere.text";
constexpr const char *first = ".window.elsewhere.first";
constexpr const char *second = ".window.elsewhere.second";
}  // namespace noticeWidgets

enum class Notice { none, changed, deleted };

// What the window keeps of the changes made elsewhere: a part of the note
// window.
struct OutsideChanges {
    Notice shownNotice = Notice::none;
    // While the window keeps its words apart from a version made elsewhere:
    // the note's own file, which holds that version, and the conflict copy
    // that holds the window's words.
    std::optional<std::string> otherVersion;
    std::optional<std::string> keptCopy;
    // The `after` ids of the settling checks; empty when none is armed.
    std::string checkTimer;
    std::string findTimer;
    // The bound note's folder, held since the window was bound to it: a
    // file is deleted elsewhere only from that very folder.
    platform::HeldFolder boundFolder;
    platform::FolderWatch watch;
};

bool timerPending(const std::string &timer)
{
    if (timer.empty()) return false;
    try {
        tk::call({"after", "info", timer});
        return true;
    } catch (const tk::TclError &) {
        return false;
    }
}

void armOnce(std::string &timer, const CommandRow &command)
{
    if (!timerPending(timer)) timer = tk::call({"after", settleMilliseconds, command.name}).str();
}

fs::path absolutePath(const std::string &path) { return fs::absolute(utf8Path(path)).lexically_normal(); }

std::string shownName(const std::string &path) { return "\u201c" + platform::shownName(path) + "\u201d"; }

bool findWindowOpen() { return tk::call({"winfo", "exists", findWidgets::window}).toBool(); }

// ---- the notice in the window ------------------------------------------------

void hideNotice(OutsideChanges &changes)
{
    changes.shownNotice = Notice::none;
    if (tk::call({"winfo", "exists", noticeWidgets::frame}).toBool()) tk::call({"destroy", noticeWidgets::frame});
}

struct NoticeChoice {
    const char *label;
    const char *command;
};

// A band over the foot of the text area, in the window: no box to dismiss
// before anything else can be done, and the note stays in view above it.
void showNotice(OutsideChanges &changes, Notice kind, const std::string &message, NoticeChoice first,
                NoticeChoice second)
{
    hideNotice(changes);
    changes.shownNotice = kind;
    const char *background = "#4a3f10";
    tk::call({"frame", noticeWidgets::frame, "-background", background, "-padx", scaledPixels(6), "-pady",
              scaledPixels(4)});
    tk::call({"label", noticeWidgets::text, "-text", message, "-background", background, "-foreground", "white",
              "-font", "segoe_font_menu", "-justify", "left", "-anchor", "w", "-wraplength", scaledPixels(280)});
    for (const auto &[path, choice] : {std::pair{noticeWidgets::first, first}, std::pair{noticeWidgets::second, second}})
        tk::call({"button", path, "-text", choice.label, "-command", choice.command, "-font", "segoe_font_menu",
                  "-background", "#E6B905", "-foreground", "black", "-activebackground", "#f5d547", "-relief", "flat",
                  "-bd", 0, "-highlightthickness", 0, "-padx", scaledPixels(6), "-pady", scaledPixels(1)});
    tk::call({"grid", noticeWidgets::text, "-row", 0, "-column", 0, "-columnspan", 2, "-sticky", "we"});
    tk::call({"grid", noticeWidgets::first, "-row", 1, "-column", 0, "-sticky", "w", "-pady",
              tk::Obj::list({scaledPixels(4), 0})});
    tk::call({"grid", noticeWidgets::second, "-row", 1, "-column", 1, "-sticky", "e", "-pady",
              tk::Obj::list({scaledPixels(4), 0})});
    tk::call({"grid", "columnconfigure", noticeWidgets::frame, tk::Obj::list({0, 1}), "-weight", 1});
    tk::call({"place", noticeWidgets::frame, "-in", widgets::notesFrame, "-relx", 0, "-rely", 1, "-relwidth", 1,
              "-anchor", "sw"});
}

// ---- what the window shows, kept across an outside change --------------------

struct View {
    std::string insert;  // the insertion cursor
    std::string top;     // the first character in view
};

View currentView()
{
    return {tk::call({widgets::notes, "index", "insert"}).str(), tk::call({widgets::notes, "index", "@0,0"}).str()};
}

// Tk clamps an index past the new text's end.
void restoreView(const View &view)
{
    tk::call({widgets::notes, "mark", "set", "insert", view.insert});
    tk::call({widgets::notes, "yview", view.top});
}

// Moves a file of the window's into the trash; said on stderr when it stays.
void putInTrash(const std::string &path, const std::string &what)
{
    std::string why;
    if (!platform::moveToTrash(utf8Path(path), why))
        tk::reportError("kept " + what + " " + path + ": it cannot go to " + platform::trashName() + " (" + why + ")");
}

// ---- the bound note's file -------------------------------------------------------

// The file changed elsewhere while the window holds words not yet saved:
// the words go into a conflict copy beside it at once, and the notice
// offers the choice.
void keepBoth(NoteWindow &window, const std::string &path, const std::string &text)
{
    OutsideChanges &changes = window.part<OutsideChanges>();
    changes.otherVersion = path;
    changes.keptCopy.reset();
    try {
        writeBoundNote(window, text);
    } catch (const std::exception &error) {
        // The words stay in the window, and the autosave tries again.
        tk::reportError(error.what());
    }
    if (window.bound() && window.binding()->path != path) changes.keptCopy = window.binding()->path;
    const std::optional<std::string> &keptCopy = changes.keptCopy;
    showNotice(changes, Notice::changed,
               shownName(path) + " was changed elsewhere while you were writing. Both are kept" +
                   (keptCopy ? ": your words in " + shownName(*keptCopy) + "." : "."),
               {"Take the other version", commands::takeOtherVersion.name},
               {"Keep this one", commands::keepThisVersion.name});
}

// The note `read` from `path` takes the window's note's place, the cursor
// and the view where they were.
void takeInPlace(NoteWindow &window, const std::string &path, ReadNote read)
{
    const View view = currentView();
    showReadNote(window, path, std::move(read));
    restoreView(view);
}

// ---- pictures ----------------------------------------------------------------------

// A cached picture that a note names has arrived: each embedding of it
// that shows the placeholder shows the picture now.
void pictureArrived(NoteWindow &window, const std::string &name)
{
    const fs::path cache = programFolders().pictureCache;
    std::vector<std::string> &photos = window.pictures.photos;
    for (const PictureEntry &entry : window.pictures.entries) {
        if (!isCachedPictureStem(entry.stem)) continue;
        const fs::path file = cachedPictureFile(cache, entry.stem);
        if (utf8Text(file.filename()) != name) continue;
        std::string shown;
        try {
            shown = tk::call({widgets::notes, "image", "cget", entry.name, "-image"}).str();
        } catch (const tk::TclError &) {
            continue;  // no longer in the text
        }
        if (!platform::isPlaceholderPhoto(shown)) continue;
        const std::string photo = platform::sharedPicturePhoto(utf8Text(file), largestCachedPicture, nullptr);
        if (platform::isPlaceholderPhoto(photo)) {
            platform::releasePicturePhoto(photo);
            continue;
        }
        tk::call({widgets::notes, "image", "configure", entry.name, "-image", photo});
        if (auto held = std::find(photos.begin(), photos.end(), shown); held != photos.end())
            *held = photo;
        else
            photos.push_back(photo);
        platform::releasePicturePhoto(shown);
    }
}

}  // namespace

void watchNoteFolders(NoteWindow &window)
{
    OutsideChanges &changes = window.part<OutsideChanges>();
    std::vector<fs::path> folders;
    // A folder that is not there has nothing to tell.
    auto add = [&](const fs::path &folder) {
        std::error_code error;
        if (fs::is_directory(folder, error) && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    try {
        // Saved under a name again: the note is no longer unbound.
        if (changes.shownNotice == Notice::deleted && window.bound()) hideNotice(changes);
        platform::HeldFolder &boundFolder = changes.boundFolder;
        if (window.bound()) {
            const fs::path folder = absolutePath(window.binding()->path).parent_path();
            add(folder);
            if (boundFolder.path() != folder || !boundFolder.stillThere()) boundFolder = platform::HeldFolder(folder);
        } else {
            boundFolder = platform::HeldFolder();
        }
        if (changes.otherVersion) add(absolutePath(*changes.otherVersion).parent_path());
        add(fs::absolute(programFolders().pictureCache).lexically_normal());
        if (findWindowOpen()) add(fs::absolute(notesFolder()).lexically_normal());
        changes.watch.watch(folders, commands::folderChanged.name);
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot watch the note's folder for changes made elsewhere: ") + error.what());
    }
}

bool boundNoteFileGone(NoteWindow &window)
{
    if (!window.bound() || !window.binding()->identity) return false;
    OutsideChanges &changes = window.part<OutsideChanges>();
    const platform::HeldFolder &boundFolder = changes.boundFolder;
    // Gone from a folder that is there: a folder that went (a drive or a
    // share not mounted now) may come back, and until then a save fails
    // and is tried again, or the note is rescued.
    const fs::path file = absolutePath(window.binding()->path);
    std::error_code error;
    if (fs::exists(file, error) || error) return false;
    if (boundFolder.path() != file.parent_path() || !boundFolder.stillThere()) return false;
    const std::string path = window.binding()->path;
    window.unbind();
    changes.otherVersion.reset();
    changes.keptCopy.reset();
    noteBindingChanged(window);
    // Its entry would open an empty window at the next login.
    forgetNoteAtLogin(window, path);
    tk::reportError("note " + path + " was deleted elsewhere; the window keeps its text, no longer saved");
    showNotice(changes, Notice::deleted,
               shownName(path) + " was deleted elsewhere. This window keeps the note, but no longer saves it.",
               {"Save as\u2026", commands::saveNoteAs.name}, {"OK", commands::closeNotice.name});
    return true;
}

bool noteComesBack(const std::string &file)
{
    std::error_code error;
    const bool gone = !fs::exists(utf8Path(file), error) && !error;
    const std::optional<ConflictCopy> conflict = conflictCopyOf(utf8Text(utf8Path(file).filename()));
    const bool syncConflict = conflict && conflict->maker == ConflictMaker::syncTool;
    if (!gone && !syncConflict) return true;
    removeNoteEntry(file);
    tk::reportError("note " + file + (gone ? " is gone" : " is a sync tool's conflict copy") +
                    "; it does not come back at login any more");
    return false;
}

tk::Obj folderChanged(NoteWindow &window, const tk::Args &args)
{
    OutsideChanges &changes = window.part<OutsideChanges>();
    const fs::path folder = utf8Path(args[0].str());
    const std::string name = args[1].str();
    if (window.bound()) {
        const fs::path bound = absolutePath(window.binding()->path);
        if (bound.parent_path() == folder && (name.empty() || utf8Path(name) == bound.filename()))
            armOnce(changes.checkTimer, commands::checkNoteFile);
    }
    if (!name.empty() && folder == fs::absolute(programFolders().pictureCache).lexically_normal())
        pictureArrived(window, name);
    if (findWindowOpen() && folder == fs::absolute(notesFolder()).lexically_normal())
        armOnce(changes.findTimer, commands::findFollow);
    return {};
}

tk::Obj checkNoteFile(NoteWindow &window, const tk::Args &)
{
    window.part<OutsideChanges>().checkTimer.clear();
    if (!window.bound() || boundNoteFileGone(window)) return {};
    const std::string path = window.binding()->path;
    // Our own saves, and a file touched but not replaced, change nothing.
    const std::optional<platform::FileIdentity> now = platform::fileIdentity(utf8Path(path));
    if (!now || now == window.binding()->identity) return {};
    ReadNote read;
    try {
        read = readNote(path);
    } catch (const std::exception &error) {
        // Read again at its next change; the window keeps what it has.
        tk::reportError(std::string("cannot take the note changed elsewhere: ") + error.what());
        return {};
    }
    // The same note again (a sync tool that wrote what it had): only the
    // file is another, and the next save goes into it.
    if (read.file.isNote && read.shownText == window.binding()->lastText) {
        window.remember(std::move(read.shownText), read.identity);
        return {};
    }
    if (noteChangedSinceSaved(window)) {
        const std::string text = currentNoteText(window);
        if (text != window.binding()->lastText) {
            keepBoth(window, path, text);
            return {};
        }
    }
    try {
        takeInPlace(window, path, std::move(read));
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot take the note changed elsewhere: ") + error.what());
    }
    return {};
}

namespace {

// The user chose between the window's words and the other version: the
// note goes on in `path`, the conflict copy that kept the words goes to the
// trash, and the notice goes.
void choiceMade(NoteWindow &window, const std::string &path)
{
    OutsideChanges &changes = window.part<OutsideChanges>();
    keepNoteAtLogin(window, path, true);
    if (changes.keptCopy && *changes.keptCopy != path) putInTrash(*changes.keptCopy, "the conflict copy");
    changes.otherVersion.reset();
    changes.keptCopy.reset();
    hideNotice(changes);
    watchNoteFolders(window);
}

}  // namespace

tk::Obj takeOtherVersion(NoteWindow &window, const tk::Args &)
{
    OutsideChanges &changes = window.part<OutsideChanges>();
    if (!changes.otherVersion) return tk::breakResult();
    const std::string path = *changes.otherVersion;
    const std::optional<std::string> &keptCopy = changes.keptCopy;
    try {
        // What the window holds goes whole into its copy first: that copy
        // goes to the trash, where the user can take it back.
        if (keptCopy && window.path() == keptCopy && noteChangedSinceSaved(window))
            writeBoundNote(window, currentNoteText(window));
        takeInPlace(window, path, readNote(path));
    } catch (const std::exception &error) {
        reportFailure(std::string("cannot take the other version: ") + error.what());
        return tk::breakResult();
    }
    choiceMade(window, path);
    return tk::breakResult();
}

tk::Obj keepThisVersion(NoteWindow &window, const tk::Args &)
{
    OutsideChanges &changes = window.part<OutsideChanges>();
    if (!changes.otherVersion) return tk::breakResult();
    const std::string path = *changes.otherVersion;
    try {
        const std::string text = currentNoteText(window);
        // The other version goes to the trash, where the user can take it
        // back; when it cannot, both stay and the user may choose again.
        std::error_code error;
        if (fs::exists(utf8Path(path), error)) {
            std::string why;
            if (!platform::moveToTrash(utf8Path(path), why))
                throw std::runtime_error("cannot put the other version " + path + " into " + platform::trashName() +
                                         " (" + why + "); both are kept");
        }
        const platform::FileIdentity identity = saveNoteFileAs(path, text);
        bindTo(window, path, text, identity);
    } catch (const std::exception &error) {
        reportFailure(std::string("cannot keep this version: ") + error.what());
        return tk::breakResult();
    }
    choiceMade(window, path);
    return tk::breakResult();
}

tk::Obj closeNotice(NoteWindow &window, const tk::Args &)
{
    hideNotice(window.part<OutsideChanges>());
    return tk::breakResult();
}
