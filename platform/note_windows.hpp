// Every note window on the desktop, of any Scrivlet process: showing them
// all, hiding them all, and finding the one that shows a given note file.
// The processes talk through the window system alone (on X11 the X server,
// through properties of ours on the note windows and EWMH requests to the
// window manager); there is no socket or file of ours between them.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class NoteWindowsAction { showAll, hideAll };

// Shows every note window on the display (de-iconified, brought to the
// front, left in its place) or hides it (iconified). Needs no toolkit: it
// makes a connection of its own. Returns how many windows it asked for.
// Throws std::runtime_error when the display cannot be reached.
int gatherNoteWindows(NoteWindowsAction action);

// The note window of another process that shows `file` (compared as
// absolute, canonical paths) is brought to the front. False when there is
// none, or when the display cannot be reached. Needs no toolkit.
bool raiseWindowShowing(const std::string &file);

// Marks the toolkit's top-level `path` (already created, before it is
// first mapped) as a note window, so that gatherNoteWindows finds it, and
// follows the "hidden on request" mark that hiding puts on it.
void markNoteWindow(const char *path);

// Publishes the note file that the note window `path` is bound to (UTF-8,
// absolute and canonical; empty while unbound).
void publishNoteFile(const char *path, const std::string &file);

// True while this process's note window was hidden by a request to hide
// every note and has not been shown since: the stacking tick leaves it
// hidden instead of showing it again.
bool keptHidden();

}  // namespace platform
