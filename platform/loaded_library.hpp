// Libraries loaded while the program runs instead of linked to it: the
// program's own modules (platform/modules/) and system libraries that only
// some note windows need (ICU, GIO). A library stays loaded for the rest of
// the process: the functions taken from it are kept.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform {

class LoadedLibrary {
public:
    LoadedLibrary() = default;

    // Loads `file`; a bare name is looked for where the system keeps its
    // libraries (Linux: the dynamic loader's search; Windows: the system
    // folder alone, so that no DLL beside a note's file is picked up).
    // Empty, with the system's message in `why`, when it cannot be loaded.
    static LoadedLibrary load(const std::filesystem::path &file, std::string &why);

    explicit operator bool() const { return handle_ != nullptr; }

    // Sets `function` to the library's function `name`, or to null (and the
    // system's message in `why`, when given) when it has none.
    template <typename Function>
    bool find(const char *name, Function &function, std::string *why = nullptr) const
    {
        function = reinterpret_cast<Function>(address(name, why));
        return function != nullptr;
    }

    // Unloads a library that turned out not to be the one wanted.
    void unload();

private:
    explicit LoadedLibrary(void *handle) : handle_(handle) {}
    void *address(const char *name, std::string *why) const;

    void *handle_ = nullptr;
};

#ifndef _WIN32
// Loads the program's module `file` (libscrivlet-NAME.so; the Windows build
// has none) from the first of these places where it loads and `takeEntries`
// finds all its functions: the program's own folder, an installation's
// module folder beside the executable, the build's program folder. False
// when no place serves, with each place's failure in `errors` ("; "
// between); one that lacks functions is named, followed by `incomplete`.
bool loadModule(const std::string &file, const std::function<bool(const LoadedLibrary &)> &takeEntries,
                std::string &errors, const char *incomplete = "lacks its entries");
#endif

}  // namespace platform
