// Windows: libraries from the system folder.
#include "platform/loaded_library.hpp"

#include "platform/win32/wide.hpp"

namespace platform {

LoadedLibrary LoadedLibrary::load(const std::filesystem::path &file, std::string &why)
{
    // The search covers the Windows system folder alone, so a library of the same name beside the
    // program or in the working directory is not loaded.
    HMODULE handle = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!handle) why = win32::systemMessage(GetLastError());
    return LoadedLibrary(handle);
}

void *LoadedLibrary::address(const char *name, std::string *why) const
{
    FARPROC found = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!found && why) *why = win32::systemMessage(GetLastError());
    return reinterpret_cast<void *>(found);
}

void LoadedLibrary::unload()
{
    // Addresses handed out earlier may dangle after this; clearing the handle makes a second call
    // do nothing.
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

}  // namespace platform
