// Loads the picture module (platform/modules/pictures/) the first time a picture is
// needed. It sits beside the program in its own folder, or in an
// installation's module folder found relative to the executable (so the
// installation can move); a development build also finds it in the build's
// program directory.
#include "platform/image.hpp"

#include "platform/process.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

using Entry = int (*)(const char *, int, char **, size_t *);
constexpr const char *moduleName = "libscrivlet-pictures.so";

Entry loadModule()
{
    static Entry entry = nullptr;
    if (entry) return entry;
    std::string errors;
    for (const std::filesystem::path &candidate :
         {programDirectory() / moduleName, programDirectory() / SCRIVLET_INSTALLED_MODULES / moduleName,
          std::filesystem::path(SCRIVLET_BUILD_PROGRAM_DIR) / moduleName}) {
        void *module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            errors += std::string(errors.empty() ? "" : "; ") + dlerror();
            continue;
        }
        entry = reinterpret_cast<Entry>(dlsym(module, "scrivletShrunkPicturePng"));
        if (entry) return entry;
        errors += std::string(errors.empty() ? "" : "; ") + candidate.string() + " has no entry";
        dlclose(module);
    }
    throw std::runtime_error("cannot load the picture library: " + errors);
}

}  // namespace

std::string shrunkPicturePng(const std::filesystem::path &file, int box)
{
    Entry entry = loadModule();
    char *result = nullptr;
    size_t length = 0;
    int status = entry(file.c_str(), box, &result, &length);
    if (!result) throw std::runtime_error("cannot use picture " + file.string() + ": out of memory");
    std::unique_ptr<char, void (*)(void *)> owned(result, std::free);
    if (status != 0) throw std::runtime_error(result);
    return std::string(result, length);
}

}  // namespace platform
