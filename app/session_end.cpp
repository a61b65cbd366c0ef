#include "app/session_end.hpp"

#include "app/autostart.hpp"
#include "app/commands.hpp"
#include "app/failure_messages.hpp"
#include "app/note_documents.hpp"
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/display_lost.hpp"
#include "platform/session_end.hpp"
#include "platform/session_manager.hpp"

namespace {

// False once the note was closed: what it held was kept (or dropped on
// purpose) by that close, and no widget is left to read. A request that
// comes in between the close and the process's end finds nothing to do.
// Once the application's main window is gone, not even `winfo` answers.
bool noteWindowOpen()
{
    return tk::applicationAlive() && tk::call({"winfo", "exists", widgets::notes}).toBool();
}

// Asks the display where the window is now.
void rememberCurrentPlace(NoteWindow &window)
{
    rememberNotePlace(window, {static_cast<int>(tk::call({"winfo", "rootx", widgets::window}).toInt()),
                       static_cast<int>(tk::call({"winfo", "rooty", widgets::window}).toInt())});
}

// Saves a bound note that changed, or rescues an unbound one with text,
// and keeps its autostart entry. Asks the display nothing (the place is
// the one remembered). False when the note could not be kept anywhere.
bool keepNote(NoteWindow &window) { return leaveNote(window, NoteLeaving::sessionEnd); }

// A second request to end while the first one saves changes nothing.
struct SessionEnding {
    bool ending = false;
};

}  // namespace

void watchSessionEnd(NoteWindow &window)
{
    enableAutostartEntries(window);
    rememberCurrentPlace(window);
    platform::runOnSessionEnd(commands::sessionEnd.name);
    platform::runOnDisplayLost(commands::displayLost.name);
    platform::joinSessionManager(commands::sessionSave.name, commands::sessionEnd.name);
}

tk::Obj sessionEnd(NoteWindow &window, const tk::Args &)
{
    bool &ending = window.part<SessionEnding>().ending;
    if (ending || !noteWindowOpen()) return tk::Obj();
    ending = true;
    const HeldBackFailureMessages quiet;
    // Keys already on their way are part of the note (and may close it).
    tk::call({"update"});
    if (!noteWindowOpen()) return tk::Obj();
    rememberCurrentPlace(window);
    keepNote(window);
    tk::call({"destroy", widgets::root});
    return tk::Obj();
}

tk::Obj displayLost(NoteWindow &window, const tk::Args &)
{
    const HeldBackFailureMessages quiet;
    if (noteWindowOpen()) keepNote(window);
    return tk::Obj();
}

tk::Obj sessionSave(NoteWindow &window, const tk::Args &)
{
    if (!noteWindowOpen()) return tk::Obj(1);  // nothing left that needs keeping
    rememberCurrentPlace(window);
    const HeldBackFailureMessages quiet;
    return tk::Obj(keepNote(window) ? 1 : 0);
}

tk::Obj noteMoved(NoteWindow &window, const tk::Args &)
{
    // A click on the title bar that moved nothing writes nothing.
    const std::optional<NotePlace> before = rememberedNotePlace(window);
    rememberCurrentPlace(window);
    if (window.bound() && rememberedNotePlace(window) != before)
        keepNoteAtLogin(window, window.binding()->path, false);
    return tk::Obj();
}
