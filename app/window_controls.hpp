// The note window's own controls: dragging by the title bar, the buttons'
// hover images, quitting, a new note window, the notes folder and the help
// pages. All of them are Tcl commands; this header holds what they share
// with the rest of the program.
#pragma once

#include "app/buttons.hpp"
#include "note/note_window.hpp"
#include "platform/tcl.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The question asked before an unbound note with text is closed.
extern const std::string saveQuestion;
// The question asked before another note is opened in place of an
// unbound note with text.
inline constexpr const char *openQuestion = "Save this note first?";

// True when the text holds nothing but Unicode white space (or nothing).
// Tcl decides, over the text as Tk returned it.
bool isBlankText(const std::string &text);

// The "file:" address of an absolute path, every byte other than a letter,
// digit, "-._~", "/" or a drive's ":" percent-encoded.
std::string fileAddress(const std::filesystem::path &path);

// What "Help/About" opens, in order: the help page, then the project's home
// page unless that is empty.
std::vector<std::string> helpAddresses(const std::filesystem::path &helpPage, std::string_view homePage);

// Starts a further note window (a process of its own) with `args`: the
// program's executable beside this one, or the running executable.
void startNoteWindow(const std::vector<std::string> &args);

// The commands.
tk::Obj getPos(const tk::Args &args);           // getPos pointerX pointerY
tk::Obj moveWindow(const tk::Args &args);       // moveWindow pointerX pointerY offsetX offsetY
tk::Procedure hoverImageCommand(const ImageButton &button);   // hoverImageBold ...
tk::Procedure normalImageCommand(const ImageButton &button);  // NormalImageBold ...
tk::Obj createNewWindow(const tk::Args &args);
tk::Obj openNotesList(const tk::Args &args);
tk::Obj openReadme(const tk::Args &args);
tk::Obj windowdestroy(NoteWindow &window, const tk::Args &args);
tk::Obj noteWindowGone(const tk::Args &args);   // noteWindowGone path
tk::Obj selectAllText(const tk::Args &args);
// Undo and redo of the text area, when there is something to undo or redo
// (the menu's entries and Ctrl+Y); both return "break".
tk::Obj undoNote(const tk::Args &args);
tk::Obj redoNote(const tk::Args &args);
