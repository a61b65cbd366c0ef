#pragma once

#include <optional>
#include <string>

// Parses the command line: one optional note path. Returns false when the
// program must end now (help shown, or a refused command line), with the
// exit code in `exitCode`.
bool parseCommandLine(int argc, char **argv, std::optional<std::string> &file, int &exitCode);
