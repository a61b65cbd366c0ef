#include "app/session_end.hpp"

#include "app/autostart.hpp"
#include "app/commands.hpp"
#include "app/failure_messages.hpp"
#include "app/note_documents.hpp"
#include "note/state.hpp"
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
void rememberCurrentPlace()
{
    rememberNotePlace({static_cast<int>(tk::call({"winfo", "rootx", widgets::window}).toInt()),
                       static_cast<int>(tk::call({"winfo", "rooty", widgets::window}).toInt())});
}

// Saves a bound note that changed, or rescues an unbound one with text,
// and keeps its autostart entry. Asks the display nothing (the place is
// the one remembered). False when the note could not be kept anywhere.
bool keepNote() { return leaveNote(NoteLeaving::sessionEnd); }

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
