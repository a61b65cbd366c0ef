// Where the program's files are. The program directory is the working
// directory: it holds notes/ and res/cache_images_/, which the file
// dialogs, the picture cache and the notes list reach by relative paths.
// The program's own read-only files (res/images/, the help page) come from
// its resource folder, which is the same folder except in an installation.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

enum class ProgramLayout {
    // res/images/ beside the executable (the build's program folder, the
    // Windows folder): that folder is the program directory.
    portable,
    // <prefix>/bin/ with the installation's files in <prefix>/share/scrivlet/:
    // the user's data folder is the program directory, and nothing is
    // written into the installation.
    installed,
    // Neither (a development set-up): the working directory the program
    // was started in serves as the program directory.
    workingDirectory,
};

struct ProgramPlaces {
    ProgramLayout layout;
    std::filesystem::path directory;  // the program directory; empty: the working directory as it is
    std::filesystem::path resources;  // holds res/images/ and the help page; empty: the working directory
};

// The layout of an executable in `executableFolder`. `userData` names the
// user's data folder and is asked only for an installed program.
ProgramPlaces findProgramPlaces(const std::filesystem::path &executableFolder,
                                const std::function<std::filesystem::path()> &userData);

// Start-up, before anything reads a file: takes `noteFile` (UTF-8, from the
// command line) relative to the directory the program was started from,
// finds the running program's places, creates the user's folders for an
// installed program and makes the program directory the working directory.
// Throws std::runtime_error naming what failed.
void settleProgramDirectory(std::optional<std::string> &noteFile);

// A file of the resource folder by its relative path
// ("./res/images/icons/iconx32.png"), as UTF-8 text for the toolkit.
std::string resourceFile(const std::string &relative);

// The help page, and the notes folder in use, as absolute paths.
std::filesystem::path helpPage();
std::filesystem::path notesFolder();
