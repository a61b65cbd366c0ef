#include "app/program_directory.hpp"

#include "platform/process.hpp"
#include "platform/program_directory.hpp"

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Where an installation keeps its read-only files, relative to the folder
// of its executable (set by the build from the install folders).
constexpr const char *installedResources = SCRIVLET_INSTALLED_RESOURCES;

// The working folders that the program uses in its program directory.
constexpr const char *workingFolders[] = {"notes", "res/cache_images_"};

fs::path resourceFolder;  // empty until start-up settles it: the working directory

bool holdsImages(const fs::path &folder)
{
    std::error_code error;
    return fs::is_directory(folder / "res" / "images", error);
}

fs::path utf8Path(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Text(const fs::path &path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

ProgramPlaces findProgramPlaces(const fs::path &executableFolder, const std::function<fs::path()> &userData)
{
    if (holdsImages(executableFolder)) return {ProgramLayout::portable, executableFolder, executableFolder};
    const fs::path installation = (executableFolder / installedResources).lexically_normal();
    if (holdsImages(installation)) return {ProgramLayout::installed, userData(), installation};
    return {ProgramLayout::workingDirectory, {}, {}};
}

void settleProgramDirectory(std::optional<std::string> &noteFile)
{
    const ProgramPlaces places = findProgramPlaces(platform::programDirectory(), platform::userDataDirectory);
    if (places.layout == ProgramLayout::installed) {
        platform::claimPrivateDirectory(places.directory);
        for (const char *folder : workingFolders) platform::makePrivateDirectories(places.directory / folder);
    }
    std::error_code error;
    const bool moving = !places.directory.empty() && !fs::equivalent(places.directory, fs::current_path(), error);
    if (moving) {
        // The note was named from where the program was started.
        if (noteFile && !noteFile->empty()) noteFile = utf8Text(fs::absolute(utf8Path(*noteFile)));
        fs::current_path(places.directory, error);
        if (error)
            throw std::runtime_error("cannot change to the program directory " + utf8Text(places.directory) + ": " +
                                     error.message());
    }
    resourceFolder = places.resources;
}

std::string resourceFile(const std::string &relative)
{
    if (resourceFolder.empty()) return relative;
    return utf8Text((resourceFolder / utf8Path(relative)).lexically_normal());
}

fs::path helpPage()
{
    return fs::absolute(resourceFolder / "help.html");
}

fs::path notesFolder()
{
    return fs::current_path() / "notes";
}
