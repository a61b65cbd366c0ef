// Where the program's files are. The program directory holds notes/ and
// res/cache_images_/; the program's own read-only files (res/images/, the
// help page) come from its resource folder, which is the same folder except
// in an installation. Start-up settles all of them once, as absolute
// paths; nothing reads or changes the working directory after that.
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
    // Neither (a development set-up): the directory the program was
    // started in serves as the program directory.
    workingDirectory,
};

struct ProgramPlaces {
    ProgramLayout layout;
    std::filesystem::path directory;  // the program directory; empty: the directory started in
    std::filesystem::path resources;  // holds res/images/ and the help page; empty: the directory started in
};

// The layout of an executable in `executableFolder`. `userData` names the
// user's data folder and is asked only for an installed program.
ProgramPlaces findProgramPlaces(const std::filesystem::path &executableFolder,
                                const std::function<std::filesystem::path()> &userData);

// The folders the program works in, settled once at start-up.
struct ProgramFolders {
    std::filesystem::path notes;         // <program directory>/notes
    std::filesystem::path pictureCache;  // <program directory>/res/cache_images_
    std::filesystem::path resources;     // holds res/images/ and the help page
};

// Start-up, before anything reads a file: finds the running program's
// places (a development set-up works in the directory it was started in),
// creates the user's folders for an installed program, and settles the
// folders. `noteFile` (UTF-8, from the command line) is made absolute, as
// it was named from where the program was started. Throws
// std::runtime_error naming what failed.
void settleProgramDirectory(std::optional<std::string> &noteFile);

// Settles the folders of the program directory `directory` and the
// resource folder `resources` (both absolute); for a window built without
// start-up, as the tests build theirs.
void useProgramFolders(const std::filesystem::path &directory, const std::filesystem::path &resources);

// The settled folders. Throws std::logic_error before they are settled.
const ProgramFolders &programFolders();

// A file of the resource folder by its relative path
// ("./res/images/icons/iconx32.png"), as UTF-8 text for the toolkit.
std::string resourceFile(const std::string &relative);

// The help page, and the notes folder in use, as absolute paths.
std::filesystem::path helpPage();
std::filesystem::path notesFolder();
