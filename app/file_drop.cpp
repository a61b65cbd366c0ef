// Files dropped on the note window: a picture goes into the note where it
// was dropped, as an inserted picture does (shrunk and cached); a note
// file opens in a window of its own, or brings the window that shows it
// to the front; anything else is refused. A picture of a kind a note does
// not take is refused with a word, since the user could expect it to work.
#include "app/file_drop.hpp"

#include "app/commands.hpp"
#include "app/failure_messages.hpp"
#include "app/note_windows.hpp"
#include "app/text_area.hpp"
#include "app/window_controls.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/file_drop.hpp"
#include "platform/tcl.hpp"
#include "platform/utf8_paths.hpp"
#include "storage/note_file.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class DroppedKind {
    picture,       // goes into the note
    note,          // opens in its window
    otherPicture,  // refused, with a word
    other,         // refused
};

struct KindOfExtension {
    const char *extension;  // lower case
    DroppedKind kind;
};

// The picture extensions are the picture dialog's.
constexpr KindOfExtension droppedKinds[] = {
    {".png", DroppedKind::picture},       {".jpg", DroppedKind::picture},      {".jpeg", DroppedKind::picture},
    {noteExtension, DroppedKind::note},   {".gif", DroppedKind::otherPicture}, {".bmp", DroppedKind::otherPicture},
    {".webp", DroppedKind::otherPicture}, {".tif", DroppedKind::otherPicture}, {".tiff", DroppedKind::otherPicture},
    {".svg", DroppedKind::otherPicture},  {".heic", DroppedKind::otherPicture}, {".avif", DroppedKind::otherPicture},
};

DroppedKind kindOf(const std::string &file)
{
    std::string extension = utf8Path(file).extension().string();
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const KindOfExtension &row : droppedKinds)
        if (extension == row.extension) return row.kind;
    return DroppedKind::other;
}

platform::DropUse useOf(const std::vector<std::string> &files)
{
    platform::DropUse use = platform::DropUse::none;
    for (const std::string &file : files) {
        switch (kindOf(file)) {
        case DroppedKind::picture:
        case DroppedKind::note: return platform::DropUse::used;
        case DroppedKind::otherPicture: use = platform::DropUse::told; break;
        case DroppedKind::other: break;
        }
    }
    return use;
}

bool isShownHere(const NoteWindow &window, const std::string &file)
{
    const std::optional<std::string> shown = window.path();
    if (!shown) return false;
    std::error_code error;
    return fs::equivalent(utf8Path(file), utf8Path(*shown), error);
}

// A dropped note file: the window that shows it comes to the front, or a
// new window opens it.
void openDroppedNote(const NoteWindow &window, const std::string &file)
{
    if (isShownHere(window, file)) return;
    if (raiseWindowShowingNote(file)) return;
    startNoteWindow({file});
}

// The drop goes through the dropFiles command, as the window's input does.
void dropped(const std::vector<std::string> &files, int x, int y)
{
    std::vector<tk::Obj> words;
    for (const std::string &file : files) words.emplace_back(file);
    tk::call({commands::dropFiles.name, x, y, tk::Obj::list(words)});
}

}  // namespace

void acceptDroppedFiles(NoteWindow &)
{
    platform::acceptFileDrops(widgets::window, {useOf, dropped});
}

namespace {

// Tells the failures of a drop, each on stderr and all in one message.
void tellFailures(const std::vector<std::string> &failures)
{
    if (failures.empty()) return;
    std::string message;
    for (const std::string &failure : failures) {
        tk::reportError(failure);
        message += (message.empty() ? "" : "\n") + failure;
    }
    showFailureSoon(message);
}

}  // namespace

tk::Obj dropFiles(NoteWindow &window, const tk::Args &args)
{
    const long long x = args[0].toInt();
    const long long y = args[1].toInt();
    std::vector<tk::Obj> pictures;
    std::vector<std::string> failures;
    bool used = false;
    for (const tk::Obj &word : args[2].elements()) {
        const std::string file = word.str();
        try {
            switch (kindOf(file)) {
            case DroppedKind::picture: pictures.push_back(word); break;
            case DroppedKind::note:
                openDroppedNote(window, file);
                used = true;
                break;
            case DroppedKind::otherPicture:
                failures.push_back("cannot use picture " + file + ": a note takes PNG and JPEG pictures");
                break;
            case DroppedKind::other: break;
            }
        } catch (const std::exception &error) {
            failures.push_back(error.what());
        }
    }
    tellFailures(failures);
    if (!pictures.empty()) {
        // The text position under the drop point; Tk takes the nearest one
        // to a point outside the text.
        const long long left = tk::call({"winfo", "rootx", widgets::notes}).toInt();
        const long long top = tk::call({"winfo", "rooty", widgets::notes}).toInt();
        const std::string at = "@" + std::to_string(x - left) + "," + std::to_string(y - top);
        const std::string index = tk::call({widgets::notes, "index", at}).str();
        if (tk::call({commands::dropPictures.name, index, tk::Obj::list(pictures)}).toInt() > 0) used = true;
    }
    return tk::Obj(used ? 1 : 0);
}

tk::Obj dropPictures(NoteWindow &window, const tk::Args &args)
{
    // Each picture after the one before it: the cursor moves on past every
    // picture inserted at it.
    tk::call({widgets::notes, "mark", "set", "insert", args[0]});
    int inserted = 0;
    std::vector<std::string> failures;
    for (const tk::Obj &picture : args[1].elements()) {
        try {
            insertPicture(window, picture.str(), reservePictureNumber(window), std::chrono::system_clock::now());
            ++inserted;
        } catch (const std::exception &error) {
            failures.push_back(error.what());
        }
    }
    tellFailures(failures);
    return tk::Obj(inserted);
}
