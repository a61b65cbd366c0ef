// Loads the Wayland module (platform/modules/wayland/) in a Wayland session
// and keeps its answer for the stacking tick. The module's connection is
// watched by the toolkit's event loop, so an idle note still only wakes
// when the compositor has news.

#include "platform/x11/compositor_foreground.hpp"

#include "platform/loaded_library.hpp"
#include "platform/modules/wayland/toplevels.hpp"
#include "platform/stacking_tick.hpp"
#include "platform/tcl.hpp"
#include "platform/x11/desktop.hpp"
#include "platform/x11/xwayland.hpp"

#include <tcl.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <string>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *moduleName = "libscrivlet-wayland.so";

// One way of learning the active window, as the module offers it.
struct Source {
    ScrivletToplevelsConnect connect = nullptr;
    ScrivletToplevelsDispatch dispatch = nullptr;
    ScrivletToplevelsActive active = nullptr;
    ScrivletToplevelsDisconnect disconnect = nullptr;
};

// The module's sources, asked in this order: the first that answers for
// the session's compositor is followed.
constexpr const char *sourceNames[] = {
    "scrivletToplevels",  // wlroots compositors' list of windows
    "scrivletKWin",       // a KWin script
};
constexpr size_t sourceCount = std::size(sourceNames);

std::string takeText(char *text)
{
    std::unique_ptr<char, void (*)(void *)> owned(text, std::free);
    return text ? std::string(text) : std::string();
}

// Null when the module cannot be loaded (reported).
const Source *loadSources()
{
    static Source sources[sourceCount];
    std::string errors;
    const auto takeSources = [](const LoadedLibrary &library) {
        for (size_t i = 0; i < sourceCount; ++i) {
            const std::string name = sourceNames[i];
            if (!library.find((name + "Connect").c_str(), sources[i].connect) ||
                !library.find((name + "Dispatch").c_str(), sources[i].dispatch) ||
                !library.find((name + "Active").c_str(), sources[i].active) ||
                !library.find((name + "Disconnect").c_str(), sources[i].disconnect))
                return false;
        }
        return true;
    };
    if (loadModule(moduleName, takeSources, errors)) return sources;
    std::fill(std::begin(sources), std::end(sources), Source());
    tk::reportError("cannot load the Wayland module, so native windows stay unseen: " + errors);
    return nullptr;
}

// What the compositor tells: nullopt when the X server is to tell (an X
// window is active, or the source has not told yet); otherwise the active
// window, or nullopt inside for none.
using Told = std::optional<std::optional<ForegroundWindow>>;
const Told noWindow = std::optional<ForegroundWindow>();

Told activeWindow(const Source &source)
{
    char *title = nullptr;
    int maximised = 0;
    const int active = source.active(&title, &maximised);
    if (active == scrivletNoWindowActive) return noWindow;
    if (active != scrivletWindowActive) return std::nullopt;
    ForegroundWindow window;
    window.title = takeText(title);
    window.maximised = maximised != 0;
    return window;
}

bool isNone(const Told &told) { return told && !*told; }

void onReadable(ClientData clientData, int);

}  // namespace

// The compositor's connection, watched by the toolkit's event loop while
// the desktop lives.
class x11::CompositorFollower {
public:
    CompositorFollower(Desktop &desktop, const Source &source, int descriptor)
        : desktop_(desktop), source_(&source), descriptor_(descriptor)
    {
        Tcl_CreateFileHandler(descriptor_, TCL_READABLE, onReadable, this);
    }
    // A KWin script stays loaded in the compositor until it is unloaded.
    ~CompositorFollower() { stop(); }
    CompositorFollower(const CompositorFollower &) = delete;
    CompositorFollower &operator=(const CompositorFollower &) = delete;

    // Nullopt once the connection has failed.
    Told answer()
    {
        if (!source_) return std::nullopt;
        Told answer = activeWindow(*source_);
        if (isNone(answer) && !isNone(told_) && noneSince_ && Clock::now() - *noneSince_ < compositorNoneDebounce)
            return told_;
        told_ = answer;
        return answer;
    }

    void follow()
    {
        if (!source_) return;
        char *error = nullptr;
        const int result = source_->dispatch(&error);
        if (result < 0) {
            tk::reportError("stopped following the Wayland compositor's windows: " + takeText(error));
            stop();
            desktop_.stackingInputChanged();
            return;
        }
        if (result == 0) return;
        // A moment with no window active comes between two windows: the tick
        // looks once it has lasted.
        if (!isNone(activeWindow(*source_))) {
            noneSince_.reset();
            desktop_.stackingInputChanged();
        } else {
            if (!noneSince_) noneSince_ = Clock::now();
            desktop_.stackingInputChanged(compositorNoneDebounce);
        }
    }

private:
    void stop()
    {
        if (!source_) return;
        Tcl_DeleteFileHandler(descriptor_);
        source_->disconnect();
        source_ = nullptr;
        descriptor_ = -1;
    }

    Desktop &desktop_;
    const Source *source_;  // null once stopped
    int descriptor_;
    Told told_ = noWindow;  // the answer given last
    std::optional<Clock::time_point> noneSince_;
};

void x11::PartDeleter::operator()(CompositorFollower *part) const { delete part; }

namespace {

// Called by the toolkit's event loop: nothing may be thrown through it.
void onReadable(ClientData clientData, int)
{
    try {
        static_cast<x11::CompositorFollower *>(clientData)->follow();
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot follow the Wayland compositor's windows: ") + error.what());
    }
}

void connect(x11::Desktop &desktop)
{
    desktop.compositorTried = true;
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland || !underXWayland()) return;
    const Source *sources = loadSources();
    if (!sources) return;
    for (size_t i = 0; i < sourceCount; ++i) {
        char *error = nullptr;
        const int descriptor = sources[i].connect(&error);
        if (descriptor == -2) continue;  // not offered by this compositor
        if (descriptor < 0) {
            tk::reportError(takeText(error) + "; native windows stay unseen");
            return;
        }
        desktop.compositor.reset(new x11::CompositorFollower(desktop, sources[i], descriptor));
        return;
    }
}

}  // namespace

std::optional<std::optional<ForegroundWindow>> compositorForeground()
{
    x11::Desktop &desktop = x11::Desktop::of("cannot ask for the foreground window");
    if (!desktop.compositorTried) connect(desktop);
    return desktop.compositor ? desktop.compositor->answer() : std::nullopt;
}

}  // namespace platform
