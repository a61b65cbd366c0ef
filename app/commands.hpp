// The note window's Tcl commands, by folder: the one place to read which
// Tcl name runs which C++ function.
#pragma once

#include "platform/tcl.hpp"

#include <array>
#include <string_view>
#include <vector>

// The app folder's own commands: the window controls, the theme commands,
// the stacking tick and the note documents.
const std::vector<tk::Command> &appCommands();

// The formatting commands that only read the note (following a link, the
// pointer over one). Every other formatting command changes the note.
inline constexpr std::array<std::string_view, 3> formattingReaders{"openLink", "openLinkAt", "linkPointer"};

// True for a command that changes the note other than by typing: every
// formatting command but the readers, inserting a picture, the theme
// commands. Each run of one counts in `noteChanges`, which the autosave
// tick reads with the text area's modified flag.
bool changesNote(std::string_view command);

// Every command of the program, read when the interpreter is created.
void defineAllCommands();
