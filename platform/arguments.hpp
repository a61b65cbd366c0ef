// The program's command line and console, as the entry point finds them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The command-line words in UTF-8, the program's name first. Windows hands
// main() its words in the ANSI code page, which cannot spell every file
// name; there they are read from the UTF-16 command line instead.
std::vector<std::string> commandLineWords(int argc, char **argv);

// A Windows program of the GUI kind has no console: when it was started
// from one without its output redirected, its error lines and the help
// text go to that console. Nothing on Linux.
void useParentConsole();

}  // namespace platform
