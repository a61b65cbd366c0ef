// Loads the X libraries of x_libraries.hpp by their sonames, once each.
#include "platform/x11/x_libraries.hpp"

#include "platform/loaded_library.hpp"

#include <optional>
#include <vector>

namespace platform::x11 {
namespace {

// What loading a set of libraries left: the functions, or why there are none.
template <typename Functions>
struct Loaded {
    std::optional<Functions> functions;
    std::string why;

    // Writes `whyNot` only when there are no functions, so a caller's string stays as it was on
    // success. The pointer leads into this object and is good only as long as the object lives.
    const Functions *get(std::string &whyNot) const
    {
        if (!functions) whyNot = why;
        return functions ? &*functions : nullptr;
    }
};

// Loads `sonames` and lets `take` find each function in the first of them
// that has it.
template <typename Functions, typename Take>
Loaded<Functions> load(std::initializer_list<const char *> sonames, Take take)
{
    Loaded<Functions> loaded;
    std::vector<LoadedLibrary> libraries;
    for (const char *soname : sonames) {
        LoadedLibrary library = LoadedLibrary::load(soname, loaded.why);
        // The set is all or nothing: one library that does not load ends the attempt with
        // `functions` empty.
        if (!library) return loaded;
        libraries.push_back(library);
    }
    Functions functions{};
    // Searches in the order of `sonames`. A name X missing from both session libraries leaves "no
    // function X in libSM.so.6 libICE.so.6".
    auto find = [&](const char *name, auto &function) {
        for (const LoadedLibrary &library : libraries)
            if (library.find(name, function)) return true;
        loaded.why = std::string("no function ") + name + " in";
        for (const char *soname : sonames) loaded.why += std::string(" ") + soname;
        return false;
    };
    // A partly filled table is dropped here, so callers need not check single members.
    if (take(functions, find)) loaded.functions = functions;
    return loaded;
}

// Uses one spelling for the member and the symbol looked up, so the two must match; needs
// `functions` and `find` in scope.
#define SCRIVLET_FIND(name) find(#name, functions.name)

}  // namespace

const RandrLibrary *randrLibrary(std::string &why)
{
    // The static keeps a failure too: later calls give the same reason without trying again.
    static const Loaded<RandrLibrary> loaded = load<RandrLibrary>({"libXrandr.so.2"}, [](auto &functions, auto find) {
        return SCRIVLET_FIND(XRRQueryExtension) && SCRIVLET_FIND(XRRGetMonitors) && SCRIVLET_FIND(XRRFreeMonitors);
    });
    return loaded.get(why);
}

const VidModeLibrary *vidModeLibrary(std::string &why)
{
    static const Loaded<VidModeLibrary> loaded =
        load<VidModeLibrary>({"libXxf86vm.so.1"}, [](auto &functions, auto find) {
            return SCRIVLET_FIND(XF86VidModeGetMonitor);
        });
    return loaded.get(why);
}

const SessionLibrary *sessionLibrary(std::string &why)
{
    static const Loaded<SessionLibrary> loaded =
        load<SessionLibrary>({"libSM.so.6", "libICE.so.6"}, [](auto &functions, auto find) {
            // `&&` stops at the first function not found, so the reason names that one.
            return SCRIVLET_FIND(SmcOpenConnection) && SCRIVLET_FIND(SmcCloseConnection) &&
                   SCRIVLET_FIND(SmcSaveYourselfDone) && SCRIVLET_FIND(SmcSetProperties) &&
                   SCRIVLET_FIND(SmcGetIceConnection) && SCRIVLET_FIND(IceProcessMessages) &&
                   SCRIVLET_FIND(IceSetIOErrorHandler) && SCRIVLET_FIND(IceConnectionNumber);
        });
    return loaded.get(why);
}

#undef SCRIVLET_FIND

}  // namespace platform::x11
