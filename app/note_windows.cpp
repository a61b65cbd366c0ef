/*
 * Passes note-window requests on to the platform layer. Gathering turns an exception into exit
 * code 1 and publishing a binding only reports it, while raising a window lets it through to the
 * caller.
 */
#include "app/note_windows.hpp"
#include "app/outside_changes.hpp"

#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/display_lost.hpp"
#include "platform/tcl.hpp"

#include <exception>

int gatherNotes(platform::NoteWindowsAction action)
{
    try {
        platform::gatherNoteWindows(action);
    } catch (const std::exception &error) {
        tk::reportError(error.what());
        return 1;
    }
    return 0;
}

bool raiseWindowShowingNote(const std::string &file)
{
    return platform::raiseWindowShowing(file);
}

void noteBindingChanged(NoteWindow &window)
{
    // With the display gone there is no other window left to tell.
    if (platform::displayLost()) return;
    watchNoteFolders(window);
    try {
        // The interpreter is tested first, because the winfo call needs one.
        if (!tk::interp() || !tk::call({"winfo", "exists", widgets::window}).toBool()) return;
        // An unbound window publishes an empty string as its file.
        platform::publishNoteFile(widgets::window, window.path().value_or(std::string()));
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot tell other note windows which note this one shows: ") + error.what());
    }
}
