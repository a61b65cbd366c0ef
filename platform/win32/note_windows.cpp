// Windows: the note windows do not yet find one another. Showing or hiding
// every note says so and fails; a note file is opened in the window that
// asks for it even when another window shows it.

#include "platform/note_windows.hpp"

#include <stdexcept>

namespace platform {

int gatherNoteWindows(NoteWindowsAction)
{
    throw std::runtime_error("showing or hiding every note is not available on Windows");
}

bool raiseWindowShowing(const std::string &) { return false; }

void markNoteWindow(const char *) {}

void publishNoteFile(const char *, const std::string &) {}

bool keptHidden() { return false; }

}  // namespace platform
