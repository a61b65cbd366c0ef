// Loads the Wayland module (toplevels_wayland.cpp) in a Wayland session and
// keeps its answer for the stacking tick. The module's connection is
// watched by the toolkit's event loop, so an idle note still only wakes
// when the compositor has news.
#ifndef _WIN32

#include "platform/compositor_foreground.hpp"

#include "platform/process.hpp"
#include "platform/stacking_tick.hpp"
#include "platform/tcl.hpp"
#include "platform/toplevels_wayland.hpp"
#include "platform/xwayland.hpp"

#include <dlfcn.h>
#include <tcl.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *moduleName = "libscrivlet-wayland.so";

// Usable only with all four set: loadModule hands out no table with a null entry, so callers need
// not test each one.
struct WaylandModule {
    ScrivletToplevelsConnect connect = nullptr;
    ScrivletToplevelsDispatch dispatch = nullptr;
    ScrivletToplevelsActive active = nullptr;
    ScrivletToplevelsDisconnect disconnect = nullptr;
};

// Takes over a malloc'd string from the module. The unique_ptr frees it even if building the
// std::string throws; null gives an empty string.
std::string takeText(char *text)
{
    std::unique_ptr<char, void (*)(void *)> owned(text, std::free);
    return text ? std::string(text) : std::string();
}

// Null when the module cannot be loaded (reported).
const WaylandModule *loadModule()
{
    // Static because the caller keeps the returned pointer. On success the library stays open for
    // the same reason: these pointers lead into its code.
    static WaylandModule module;
    std::string errors;
    // The first candidate that loads with all its entries wins. Failures are gathered and reported
    // only when every candidate has failed.
    for (const std::filesystem::path &candidate :
         {programDirectory() / moduleName, programDirectory() / SCRIVLET_INSTALLED_MODULES / moduleName,
          std::filesystem::path(SCRIVLET_BUILD_PROGRAM_DIR) / moduleName}) {
        void *handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            errors += std::string(errors.empty() ? "" : "; ") + dlerror();
            continue;
        }
        module.connect = reinterpret_cast<ScrivletToplevelsConnect>(dlsym(handle, "scrivletToplevelsConnect"));
        module.dispatch = reinterpret_cast<ScrivletToplevelsDispatch>(dlsym(handle, "scrivletToplevelsDispatch"));
        module.active = reinterpret_cast<ScrivletToplevelsActive>(dlsym(handle, "scrivletToplevelsActive"));
        module.disconnect =
            reinterpret_cast<ScrivletToplevelsDisconnect>(dlsym(handle, "scrivletToplevelsDisconnect"));
        if (module.connect && module.dispatch && module.active && module.disconnect) return &module;
        // Cleared before dlclose, so no entry is left pointing into an unloaded library.
        module = WaylandModule();
        errors += std::string(errors.empty() ? "" : "; ") + candidate.string() + " lacks its entries";
        dlclose(handle);
    }
    tk::reportError("cannot load the Wayland module, so native windows stay unseen: " + errors);
    return nullptr;
}

// `module` and `descriptor` are set and cleared together. `tried` is never reset, so a failed or
// ended connection is not attempted again.
struct Compositor {
    bool tried = false;
    const WaylandModule *module = nullptr;  // null: the compositor tells nothing
    int descriptor = -1;
    std::optional<ForegroundWindow> told;   // the answer given last
    std::optional<Clock::time_point> noneSince;
};
Compositor compositor;

// Needs a connected module. nullopt means that no window is active, not that the compositor is
// silent.
std::optional<ForegroundWindow> activeWindow()
{
    char *title = nullptr;
    int maximised = 0;
    if (!compositor.module->active(&title, &maximised)) return std::nullopt;
    ForegroundWindow window;
    window.title = takeText(title);
    window.maximised = maximised != 0;
    return window;
}

// The event loop must let go of the descriptor before disconnect ends the connection it belongs
// to.
void stopWatching()
{
    Tcl_DeleteFileHandler(compositor.descriptor);
    compositor.module->disconnect();
    compositor.module = nullptr;
    compositor.descriptor = -1;
}

// A negative dispatch result ends the watch, zero means nothing changed, and a positive one has
// the tick look again.
void followCompositor()
{
    char *error = nullptr;
    const int result = compositor.module->dispatch(&error);
    if (result < 0) {
        tk::reportError("stopped following the Wayland compositor's windows: " + takeText(error));
        stopWatching();
        stackingInputChanged();
        return;
    }
    if (result == 0) return;
    // A moment with no window active comes between two windows: the tick
    // looks once it has lasted.
    if (activeWindow()) {
        compositor.noneSince.reset();
        stackingInputChanged();
    } else {
        // Only the first report without a window starts the clock; restarting it on each one could
        // put off the "none" answer indefinitely.
        if (!compositor.noneSince) compositor.noneSince = Clock::now();
        stackingInputChanged(compositorNoneDebounce);
    }
}

// Called by the toolkit's event loop: nothing may be thrown through it.
void onReadable(ClientData, int)
{
    try {
        followCompositor();
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot follow the Wayland compositor's windows: ") + error.what());
    }
}

void connect()
{
    // Set before anything can fail, so later ticks don't repeat the attempt or its error report.
    compositor.tried = true;
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland || !underXWayland()) return;
    const WaylandModule *module = loadModule();
    if (!module) return;
    char *error = nullptr;
    const int descriptor = module->connect(&error);
    if (descriptor == -1) tk::reportError(takeText(error) + "; native windows stay unseen");
    if (descriptor < 0) return;  // -2: this compositor keeps no list of windows
    compositor.module = module;
    compositor.descriptor = descriptor;
    Tcl_CreateFileHandler(descriptor, TCL_READABLE, onReadable, nullptr);
}

}  // namespace

// The outer nullopt means that the compositor tells nothing and the caller must find out
// otherwise; an inner nullopt means that it reports no active window.
std::optional<std::optional<ForegroundWindow>> compositorForeground()
{
    if (!compositor.tried) connect();
    if (!compositor.module) return std::nullopt;
    auto window = activeWindow();
    // While a gap is shorter than the debounce, the previous window is still the answer. With A
    // told and then nothing active, A is returned until the time is up; then `told` becomes empty,
    // so A is not brought back.
    if (!window && compositor.told && compositor.noneSince &&
        Clock::now() - *compositor.noneSince < compositorNoneDebounce)
        return compositor.told;
    compositor.told = window;
    return window;
}

}  // namespace platform

#endif
