/*
 * Decides at start-up where the notes, the picture cache and the read-only resources lie, and
 * answers later questions from that stored result. settleProgramDirectory finds the layout, makes
 * the paths absolute and hands them to useProgramFolders, which fills settled. The path getters
 * read it through programFolders, so they throw std::logic_error when called earlier.
 */
#include "app/program_directory.hpp"

#include "platform/process.hpp"
#include "platform/program_directory.hpp"
#include "platform/utf8_paths.hpp"

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Where an installation keeps its read-only files, relative to the folder
// of its executable (set by the build from the install folders).
constexpr const char *installedResources = SCRIVLET_INSTALLED_RESOURCES;

// The working folders that the program uses in its program directory.
constexpr const char *workingFolders[] = {"notes", "res/cache_images_"};

std::optional<ProgramFolders> settled;

bool holdsImages(const fs::path &folder)
{
    // With an error code, a folder that is missing or cannot be read counts as having no images
    // instead of throwing.
    std::error_code error;
    return fs::is_directory(folder / "res" / "images", error);
}

// With "/" between folders, as the toolkit takes paths everywhere.
std::string toolkitPath(const fs::path &path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

ProgramPlaces findProgramPlaces(const fs::path &executableFolder, const std::function<fs::path()> &userData)
{
    // The portable layout is tried first and wins when both match. userData is called only for an
    // installation, so the other layouts never look up that folder.
    if (holdsImages(executableFolder)) return {ProgramLayout::portable, executableFolder, executableFolder};
    const fs::path installation = (executableFolder / installedResources).lexically_normal();
    if (holdsImages(installation)) return {ProgramLayout::installed, userData(), installation};
    return {ProgramLayout::workingDirectory, {}, {}};
}

void useProgramFolders(const fs::path &directory, const fs::path &resources)
{
    settled = ProgramFolders{directory / "notes", directory / "res" / "cache_images_", resources};
}

void settleProgramDirectory(std::optional<std::string> &noteFile)
{
    const ProgramPlaces places = findProgramPlaces(platform::programDirectory(), platform::userDataDirectory);
    if (places.layout == ProgramLayout::installed) {
        // Only the installed layout makes its working folders here, after claiming the directory
        // that holds them.
        platform::claimPrivateDirectory(places.directory);
        for (const char *folder : workingFolders) platform::makePrivateDirectories(places.directory / folder);
    }
    std::error_code error;
    const fs::path startedIn = fs::current_path(error);
    if (error) throw std::runtime_error("cannot read the directory the program was started in: " + error.message());
    // The note was named from where the program was started.
    if (noteFile && !noteFile->empty()) noteFile = toolkitPath((startedIn / utf8Path(*noteFile)).lexically_normal());
    // An empty folder, from the workingDirectory layout, becomes the starting directory; an
    // absolute one replaces startedIn when joined, so it passes through unchanged but for
    // normalising.
    auto absolute = [&](const fs::path &folder) { return folder.empty() ? startedIn : (startedIn / folder).lexically_normal(); };
    useProgramFolders(absolute(places.directory), absolute(places.resources));
}

const ProgramFolders &programFolders()
{
    if (!settled) throw std::logic_error("the program's folders are asked for before start-up settled them");
    return *settled;
}

std::string resourceFile(const std::string &relative)
{
    return toolkitPath((programFolders().resources / utf8Path(relative)).lexically_normal());
}

fs::path helpPage()
{
    return programFolders().resources / "help.html";
}

fs::path notesFolder()
{
    return programFolders().notes;
}
