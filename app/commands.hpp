// The note window's Tcl commands, by folder: the one place to read which
// Tcl name runs which C++ function.
#pragma once

#include "platform/tcl.hpp"

#include <vector>

// The app folder's own commands: the window controls, the theme commands,
// the stacking tick and the note documents.
const std::vector<tk::Command> &appCommands();

// Every command of the program, read when the interpreter is created.
void defineAllCommands();
