// The program's own modules: beside the program in its own folder, or in an
// installation's module folder found relative to the executable (so the
// installation can move); a development build also finds them in the
// build's program directory.
#include "platform/loaded_library.hpp"

#include "platform/process.hpp"

namespace platform {

bool loadModule(const std::string &file, const std::function<bool(const LoadedLibrary &)> &takeEntries,
                std::string &errors, const char *incomplete)
{
    for (const std::filesystem::path &candidate :
         {programDirectory() / file, programDirectory() / SCRIVLET_INSTALLED_MODULES / file,
          std::filesystem::path(SCRIVLET_BUILD_PROGRAM_DIR) / file}) {
        std::string why;
        LoadedLibrary library = LoadedLibrary::load(candidate, why);
        if (!library) {
            errors += std::string(errors.empty() ? "" : "; ") + why;
            continue;
        }
        if (takeEntries(library)) return true;
        errors += std::string(errors.empty() ? "" : "; ") + candidate.string() + " " + incomplete;
        library.unload();
    }
    return false;
}

}  // namespace platform
