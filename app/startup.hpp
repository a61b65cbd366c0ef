// Start-up: the interpreter, the note window and its widgets.
#pragma once

#include "app/placement.hpp"
#include "note/note_window.hpp"

#include <optional>
#include <string>

struct StartupOptions {
    std::optional<std::string> file;  // note to open once the window is built
    std::optional<NotePlace> position;  // where the window starts; nullopt: a random place
    bool restore = false;             // the note comes back at login: no message that it opened
    bool armTimers = true;            // the stacking and autosave ticks
    bool watchSessionEnd = false;     // end cleanly at signals or the session's end, keep autostart
                                      // entries (the program's own process)
};

// Creates the interpreter with Tcl and Tk initialised, makes it the
// process's interpreter, makes the note window that the interpreter keeps
// for its main window, and defines every command of the program for that
// window. Returns the window. Throws tk::TclError naming the cause.
NoteWindow &createInterpreter(const char *argv0);

// Builds the note window in the current interpreter: hidden root, the
// window, images, title bar, text area, menu, formatting bar, bindings and
// timers, then opens `options.file`. Does not enter the event loop.
void buildNoteWindow(NoteWindow &window, const StartupOptions &options);

// The whole program: command line, window, event loop. Returns the exit code.
int runScrivlet(int argc, char **argv);
