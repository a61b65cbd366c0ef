#pragma once

#include "app/placement.hpp"
#include "platform/note_windows.hpp"

#include <optional>
#include <string>

// Parses the command line: one optional note path and the options
// "--position X,Y" (the window's top-left corner) and "--restore" (open the
// note without the message that it was opened), which a note's autostart
// entry gives, or --show-all / --hide-all alone. Returns false when the
// program must end now (help shown, or a refused command line), with the
// exit code in `exitCode`.
bool parseCommandLine(int argc, char **argv, std::optional<std::string> &file,
                      std::optional<platform::NoteWindowsAction> &gather, int &exitCode,
                      std::optional<NotePlace> *position = nullptr, bool *restore = nullptr);
