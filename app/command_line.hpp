#pragma once

#include "platform/note_windows.hpp"

#include <optional>
#include <string>

// Parses the command line: one optional note path, or --show-all /
// --hide-all alone. Returns false when the program must end now (help
// shown, or a refused command line), with the exit code in `exitCode`.
bool parseCommandLine(int argc, char **argv, std::optional<std::string> &file,
                      std::optional<platform::NoteWindowsAction> &gather, int &exitCode);
