// Linux: the dynamic loader.
#include "platform/loaded_library.hpp"

#include <dlfcn.h>

namespace platform {
namespace {

std::string loaderMessage(const std::string &otherwise)
{
    // dlerror() clears the message it returns and gives null when there is none.
    const char *message = dlerror();
    return message ? message : otherwise;
}

}  // namespace

LoadedLibrary LoadedLibrary::load(const std::filesystem::path &file, std::string &why)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) why = loaderMessage("cannot load " + file.string());
    return LoadedLibrary(handle);
}

void *LoadedLibrary::address(const char *name, std::string *why) const
{
    // Drops any older message, so the one read below belongs to this lookup.
    dlerror();
    void *found = dlsym(handle_, name);
    if (!found && why) *why = loaderMessage(std::string("no function ") + name);
    return found;
}

void LoadedLibrary::unload()
{
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace platform
