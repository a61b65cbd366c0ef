/*
 * Brings one of a set of X windows forward under XWayland by asking the Wayland compositor through
 * a module loaded at run time. The module is given titles, not X window ids, so each window's
 * title is first made unique, then the module is called, then the titles are put back. The titles
 * must have reached the X server before the call.
 */
#include "platform/x11/compositor_activation.hpp"

#include "platform/loaded_library.hpp"
#include "platform/modules/wayland/toplevels.hpp"
#include "platform/x11/xwayland.hpp"

#include <X11/Xatom.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::x11 {
namespace {

constexpr const char *moduleName = "libscrivlet-wayland.so";
// A title just set reaches the compositor's list through its X window
// manager; this is long enough for a busy one.
constexpr int titleWaitMilliseconds = 2000;

// Tries once per process and remembers a failure as well: later calls return nullptr without
// loading again, and the reason in `errors` is dropped.
ScrivletToplevelsActivate loadActivation()
{
    static ScrivletToplevelsActivate activate = nullptr;
    static bool tried = false;
    if (tried) return activate;
    tried = true;
    std::string errors;
    // `activate` is static, so the lambda can set it without capturing it.
    if (!loadModule(moduleName, [](const LoadedLibrary &library) { return library.find("scrivletToplevelsActivate", activate); },
                    errors))
        activate = nullptr;
    return activate;
}

// A window's _NET_WM_NAME as it is, to be put back.
std::string utf8Title(Display *display, Window window, Atom name, Atom utf8)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char *data = nullptr;
    std::string title;
    // A window without this property, or with one of another type, yields an empty title.
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, utf8, &type, &format, &count, &bytesAfter,
                           &data) == Success &&
        data && type == utf8 && format == 8)
        title.assign(reinterpret_cast<const char *>(data), count);
    if (data) XFree(data);
    return title;
}

void setUtf8Title(Display *display, Window window, Atom name, Atom utf8, const std::string &title)
{
    XChangeProperty(display, window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title.data()), static_cast<int>(title.size()));
}

}  // namespace

// Returns false when this route is not available or the module answers with a negative value other
// than -1; -1 throws with the module's reason.
bool activateThroughCompositor(Display *display, const std::vector<Window> &windows)
{
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland || windows.empty() || !isXWayland(display, DefaultScreen(display))) return false;
    ScrivletToplevelsActivate activate = loadActivation();
    if (!activate) return false;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::vector<std::string> own, marked;
    for (Window window : windows) {
        own.push_back(utf8Title(display, window, name, utf8));
        // The window id tells apart notes with the same title: "Note" on window 41943047 becomes
        // "Note · 41943047".
        marked.push_back(own.back() + " \u00b7 " + std::to_string(window));
        setUtf8Title(display, window, name, utf8, marked.back());
    }
    // Waits until the server has handled the new titles, which could otherwise still sit in Xlib's
    // output buffer during the call.
    XSync(display, False);
    std::vector<const char *> titles;
    // These pointers stay valid because `marked` no longer grows.
    for (const std::string &title : marked) titles.push_back(title.c_str());
    char *error = nullptr;
    const int result = activate(titles.data(), static_cast<int>(titles.size()), titleWaitMilliseconds, &error);
    // Restored before the result is looked at, so that the throw below does not leave marked
    // titles behind.
    for (size_t i = 0; i < windows.size(); ++i) setUtf8Title(display, windows[i], name, utf8, own[i]);
    XSync(display, False);
    if (result == -1) {
        // Frees the module's text once the exception has copied it.
        std::unique_ptr<char, void (*)(void *)> owned(error, std::free);
        throw std::runtime_error(std::string("cannot bring the note forward through the Wayland compositor: ") +
                                 (error ? error : "no reason given"));
    }
    return result >= 0;
}

}  // namespace platform::x11
