// X11: the foreground window is the window manager's active window, read
// through EWMH on Tk's own display connection. The stacking tick asks a
// cached answer that PropertyNotify events on the root window and on the
// active window keep current, so that an idle tick sends no request. Any
// window read here can vanish between two requests; a Tk error handler
// around the requests turns the X error into a failed read instead of a
// fatal one.

#include "platform/foreground.hpp"
#include "platform/stacking_tick.hpp"
#include "platform/x11/compositor_foreground.hpp"
#include "platform/x11/desktop.hpp"
#include "platform/x11/foreground_cache.hpp"
#include "platform/x11/xwayland.hpp"

#include "platform/tcl.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

// Swallows every X error of the requests made while it lives, keeping the
// first one.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *display)
        : handler_(Tk_CreateErrorHandler(display, -1, -1, -1, onError, this))
    {
    }
    ~XErrorTrap() { Tk_DeleteErrorHandler(handler_); }
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    bool failed() const { return failed_; }
    int errorCode() const { return errorCode_; }
    void clear() { failed_ = false; }

private:
    static int onError(ClientData clientData, XErrorEvent *event)
    {
        auto *trap = static_cast<XErrorTrap *>(clientData);
        if (!trap->failed_) trap->errorCode_ = event->error_code;
        trap->failed_ = true;
        return 0;
    }

    Tk_ErrorHandler handler_;
    bool failed_ = false;
    int errorCode_ = 0;
};

// The data of one window property.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char *data = nullptr;

    Property() = default;
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;
    ~Property() { if (data) XFree(data); }
    bool present() const { return type != None && data; }
};

std::string latin1ToUtf8(const unsigned char *bytes, unsigned long count)
{
    std::string text;
    text.reserve(count);
    for (unsigned long i = 0; i < count; ++i) {
        unsigned char c = bytes[i];
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

bool holds(const std::vector<Atom> &atoms, Atom atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Reads the window manager's properties on Tk's own display connection.
class XDesktopReader : public DesktopReader {
public:
    explicit XDesktopReader(const x11::Desktop &desktop)
        : display_(desktop.display()), root_(desktop.root()), atoms_(desktop.atoms())
    {
    }

    DesktopWindow supportingWmCheck() override { return windowId(root_, atoms_.supportingWmCheck); }
    DesktopWindow activeWindow() override { return windowId(root_, atoms_.activeWindow); }
    DesktopWindow checkOfCheckWindow(DesktopWindow check) override
    {
        return windowId(check, atoms_.supportingWmCheck);
    }
    bool isDesktopType(DesktopWindow window) override
    {
        return holds(atomList(window, atoms_.windowType), atoms_.windowTypeDesktop);
    }
    bool maximised(DesktopWindow window) override
    {
        const std::vector<Atom> state = atomList(window, atoms_.netWmState);
        return holds(state, atoms_.maximizedVert) && holds(state, atoms_.maximizedHorz);
    }
    std::string title(DesktopWindow window) override;

    // Tk already follows the properties and the structure of its own
    // windows, and a selection made here would replace Tk's. Windows of
    // other clients get this connection's selection of their property
    // changes and their destruction.
    void watch(DesktopWindow window, bool on) override
    {
        if (Tk_IdToWindow(display_, window)) return;
        // The window may be gone already; the error comes back later and
        // is ignored then.
        Tk_ErrorHandler ignore = Tk_CreateErrorHandler(display_, -1, -1, -1, nullptr, nullptr);
        XSelectInput(display_, window, on ? PropertyChangeMask | StructureNotifyMask : NoEventMask);
        Tk_DeleteErrorHandler(ignore);
    }

private:
    // Reads `name` of `window` (at most 64 KiB); throws WindowGone on an X error.
    void read(Window window, Atom name, Atom type, Property &property)
    {
        XErrorTrap trap(display_);
        unsigned long bytesAfter = 0;
        int status = XGetWindowProperty(display_, window, name, 0, 16384, False, type,
                                        &property.type, &property.format, &property.count,
                                        &bytesAfter, &property.data);
        if (status != Success || trap.failed()) {
            if (property.data) XFree(property.data);
            property.data = nullptr;
            property.type = None;
            throw WindowGone{trap.failed() ? trap.errorCode() : status};
        }
    }

    // A property holding one window id; None when absent.
    Window windowId(Window window, Atom name)
    {
        Property property;
        read(window, name, XA_WINDOW, property);
        if (!property.present() || property.format != 32 || property.count < 1) return None;
        return static_cast<Window>(reinterpret_cast<unsigned long *>(property.data)[0]);
    }

    // A property holding a list of atoms; empty when absent.
    std::vector<Atom> atomList(Window window, Atom name)
    {
        Property property;
        read(window, name, XA_ATOM, property);
        if (!property.present() || property.format != 32) return {};
        auto *items = reinterpret_cast<unsigned long *>(property.data);
        return std::vector<Atom>(items, items + property.count);
    }

    Display *display_;
    Window root_;
    const x11::Atoms &atoms_;
};

// The title: _NET_WM_NAME in UTF-8, or else the ICCCM WM_NAME in whatever
// encoding it names. A window without either has an empty title.
std::string XDesktopReader::title(DesktopWindow window)
{
    {
        Property name;
        read(window, atoms_.netWmName, atoms_.utf8String, name);
        if (name.present() && name.format == 8)
            return std::string(reinterpret_cast<const char *>(name.data), name.count);
    }
    Property name;
    read(window, XA_WM_NAME, AnyPropertyType, name);
    if (!name.present() || name.format != 8) return {};
    if (name.type == XA_STRING) return latin1ToUtf8(name.data, name.count);
    if (name.type == atoms_.utf8String)
        return std::string(reinterpret_cast<const char *>(name.data), name.count);
    // COMPOUND_TEXT and the like: Xlib converts them.
    XTextProperty text{name.data, name.type, name.format, name.count};
    char **list = nullptr;
    int count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
        for (int i = 0; i < count; ++i) title += list[i];
        XFreeStringList(list);
    } else {
        title.assign(reinterpret_cast<const char *>(name.data), name.count);
    }
    return title;
}

constexpr const char *asking = "cannot ask for the foreground window";

}  // namespace

// The cached answer of the desktop's display, kept current by the desktop's
// event handler, which sees every event of the connection.
class x11::ForegroundWatcher {
public:
    explicit ForegroundWatcher(Desktop &desktop) : desktop_(desktop), reader_(desktop), cache_(reader_)
    {
        // One round trip, once: other parts of the program may select
        // events on the root too.
        XWindowAttributes attributes;
        long mask = 0;
        if (XGetWindowAttributes(desktop.display(), desktop.root(), &attributes)) mask = attributes.your_event_mask;
        XSelectInput(desktop.display(), desktop.root(), mask | PropertyChangeMask);
    }
    ForegroundWatcher(const ForegroundWatcher &) = delete;
    ForegroundWatcher &operator=(const ForegroundWatcher &) = delete;

    ForegroundCache &cache() { return cache_; }

    void onEvent(const XEvent &event)
    {
        bool changed = false;
        if (event.type == PropertyNotify) {
            const Window window = event.xproperty.window;
            changed = cache_.propertyChanged(window, window == desktop_.root(), propertyOf(event.xproperty.atom));
        } else if (event.type == DestroyNotify) {
            changed = cache_.windowDestroyed(event.xdestroywindow.window);
        }
        if (changed) desktop_.stackingInputChanged();
    }

private:
    DesktopProperty propertyOf(Atom atom) const
    {
        const Atoms &atoms = desktop_.atoms();
        if (atom == atoms.activeWindow) return DesktopProperty::activeWindow;
        if (atom == atoms.supportingWmCheck) return DesktopProperty::supportingWmCheck;
        if (atom == atoms.windowType) return DesktopProperty::windowType;
        if (atom == atoms.netWmState) return DesktopProperty::state;
        if (atom == atoms.netWmName || atom == XA_WM_NAME) return DesktopProperty::title;
        return DesktopProperty::other;
    }

    Desktop &desktop_;
    XDesktopReader reader_;
    ForegroundCache cache_;
};

void x11::PartDeleter::operator()(ForegroundWatcher *part) const { delete part; }

void x11::foregroundEvent(Desktop &desktop, const XEvent &event) { desktop.foreground->onEvent(event); }

namespace {

ForegroundCache &watchedCache()
{
    x11::Desktop &desktop = x11::Desktop::of(asking);
    if (!desktop.foreground) desktop.foreground.reset(new x11::ForegroundWatcher(desktop));
    return desktop.foreground->cache();
}

// In a Wayland session the compositor knows every window; where it does
// not tell, an X window manager that names no active window means that a
// native window, which X clients cannot see, has the focus.
std::optional<ForegroundWindow> inSession(std::optional<ForegroundWindow> xAnswer, bool windowManagerRuns)
{
    if (xAnswer || !windowManagerRuns || !underXWayland()) return xAnswer;
    ForegroundWindow unseen;
    unseen.unseen = true;
    return unseen;
}

}  // namespace

std::optional<ForegroundWindow> foregroundWindow()
{
    if (auto told = compositorForeground()) return *told;
    XDesktopReader reader(x11::Desktop::of(asking));
    const auto answer = readForeground(reader);
    return inSession(answer, answer || reader.supportingWmCheck() != None);
}

std::optional<ForegroundWindow> watchedForegroundWindow()
{
    if (auto told = compositorForeground()) return *told;
    ForegroundCache &cache = watchedCache();
    const auto answer = cache.answer();
    return inSession(answer, cache.windowManagerRuns());
}

bool windowManagerRuns() { return watchedCache().windowManagerRuns(); }

}  // namespace platform
