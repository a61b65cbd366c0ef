#include "app/session_end.hpp"

#include "app/autostart.hpp"
#include "app/commands.hpp"
#include "app/failure_messages.hpp"
#include "app/note_documents.hpp"
#include "app/program_directory.hpp"
#include "app/window_controls.hpp"
#include "note/state.hpp"
#include "note/widgets.hpp"
#include "platform/display_lost.hpp"
#include "platform/program_directory.hpp"
#include "platform/session_end.hpp"
#include "platform/session_manager.hpp"
#include "platform/utf8_paths.hpp"
#include "storage/pictures.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char *noteExtension = ".scrvlt";

// False once the note was closed: what it held was kept (or dropped on
// purpose) by that close, and no widget is left to read. A request that
// comes in between the close and the process's end finds nothing to do.
// Once the application's main window is gone, not even `winfo` answers.
bool noteWindowOpen()
{
    return tk::applicationAlive() && tk::call({"winfo", "exists", widgets::notes}).toBool();
}

// Asks the display where the window is now.
void rememberCurrentPlace()
{
    rememberNotePlace({static_cast<int>(tk::call({"winfo", "rootx", widgets::window}).toInt()),
                       static_cast<int>(tk::call({"winfo", "rooty", widgets::window}).toInt())});
}

// Saves a bound note that changed, or rescues an unbound one with text,
// and keeps its autostart entry. Asks the display nothing (the place is
// the one remembered). False when the note could not be kept anywhere.
bool keepNote()
{
    if (openedFileName) {
        if (!saveBeforeLeaving()) {
            keepNoteAtLogin(*openedFileName, false);
            return true;
        }
        // The bound file refuses: the note goes where a rescue goes.
    } else if (isBlankText(tk::call({widgets::notes, "get", "1.0", "end"}).str())) {
        return true;  // nothing to keep, and no entry: a blank note does not come back
    }
    const std::optional<std::string> rescued = rescueNote();
    if (!rescued) return false;
    keepNoteAtLogin(*rescued, false);
    return true;
}

}  // namespace

void watchSessionEnd()
{
    enableAutostartEntries();
    rememberCurrentPlace();
    platform::runOnSessionEnd(commands::sessionEnd.name);
    platform::runOnDisplayLost(commands::displayLost.name);
    platform::joinSessionManager(commands::sessionSave.name, commands::sessionEnd.name);
}

tk::Obj sessionEnd(const tk::Args &)
{
    static bool ending = false;  // a second request while saving changes nothing
    if (ending || !noteWindowOpen()) return tk::Obj();
    ending = true;
    const HeldBackFailureMessages quiet;
    // Keys already on their way are part of the note (and may close it).
    tk::call({"update"});
    if (!noteWindowOpen()) return tk::Obj();
    rememberCurrentPlace();
    keepNote();
    tk::call({"destroy", widgets::root});
    return tk::Obj();
}

tk::Obj displayLost(const tk::Args &)
{
    const HeldBackFailureMessages quiet;
    if (noteWindowOpen()) keepNote();
    return tk::Obj();
}

tk::Obj sessionSave(const tk::Args &)
{
    if (!noteWindowOpen()) return tk::Obj(1);  // nothing left that needs keeping
    rememberCurrentPlace();
    const HeldBackFailureMessages quiet;
    return tk::Obj(keepNote() ? 1 : 0);
}

tk::Obj noteMoved(const tk::Args &)
{
    // A click on the title bar that moved nothing writes nothing.
    const std::optional<NotePlace> before = rememberedNotePlace();
    rememberCurrentPlace();
    if (openedFileName && rememberedNotePlace() != before) keepNoteAtLogin(*openedFileName, false);
    return tk::Obj();
}

std::optional<platform::NewFile> rescueNoteText(const std::string &text, const std::string &bytes,
                                                const std::string &stem)
{
    struct Place {
        fs::path folder;
        bool ours;  // made when missing
    };
    std::vector<Place> places{{notesFolder(), false}};
    std::string refusals;
    auto refused = [&](const std::string &why) { refusals += (refusals.empty() ? "" : "; ") + why; };
    try {
        places.push_back({platform::userDataDirectory(), true});
    } catch (const std::exception &error) {
        refused(error.what());
    }
    try {
        places.push_back({platform::homeDirectory(), false});
    } catch (const std::exception &error) {
        refused(error.what());
    }
    for (const Place &place : places) {
        try {
            if (place.ours) {
                platform::claimPrivateDirectory(place.folder);  // never a folder another user holds
                platform::makePrivateDirectories(place.folder);
            }
            platform::NewFile file = platform::writeNewFile(place.folder, stem, noteExtension, bytes);
            tk::reportError("the unsaved note was rescued as " + utf8Text(file.path) +
                            (refusals.empty() ? "" : " (" + refusals + ")"));
            return file;
        } catch (const std::exception &error) {
            refused(error.what());
        }
    }
    tk::reportError("cannot rescue the unsaved note anywhere (" + refusals +
                    "); its whole text follows, between the lines of dashes");
    std::fputs("-----\n", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputs("\n-----\n", stderr);
    std::fflush(stderr);
    return std::nullopt;
}
