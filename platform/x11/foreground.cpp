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
#include "platform/x11/foreground_cache.hpp"
#include "platform/x11/xwayland.hpp"

#include "platform/tcl.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <algorithm>
#include <memory>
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
    explicit XDesktopReader(Tk_Window mainWindow)
        : mainWindow_(mainWindow), display_(Tk_Display(mainWindow)),
          root_(RootWindow(display_, Tk_ScreenNumber(mainWindow)))
    {
    }

    Display *display() const { return display_; }
    Window root() const { return root_; }
    Atom atom(const char *name) const { return Tk_InternAtom(mainWindow_, name); }

    DesktopWindow supportingWmCheck() override { return windowId(root_, "_NET_SUPPORTING_WM_CHECK"); }
    DesktopWindow activeWindow() override { return windowId(root_, "_NET_ACTIVE_WINDOW"); }
    DesktopWindow checkOfCheckWindow(DesktopWindow check) override
    {
        return windowId(check, "_NET_SUPPORTING_WM_CHECK");
    }
    bool isDesktopType(DesktopWindow window) override
    {
        return holds(atoms(window, "_NET_WM_WINDOW_TYPE"), atom("_NET_WM_WINDOW_TYPE_DESKTOP"));
    }
    bool maximised(DesktopWindow window) override
    {
        const std::vector<Atom> state = atoms(window, "_NET_WM_STATE");
        return holds(state, atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
               holds(state, atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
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
    void read(Window window, const char *name, Atom type, Property &property)
    {
        XErrorTrap trap(display_);
        unsigned long bytesAfter = 0;
        int status = XGetWindowProperty(display_, window, atom(name), 0, 16384, False, type,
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
    Window windowId(Window window, const char *name)
    {
        Property property;
        read(window, name, XA_WINDOW, property);
        if (!property.present() || property.format != 32 || property.count < 1) return None;
        return static_cast<Window>(reinterpret_cast<unsigned long *>(property.data)[0]);
    }

    // A property holding a list of atoms; empty when absent.
    std::vector<Atom> atoms(Window window, const char *name)
    {
        Property property;
        read(window, name, XA_ATOM, property);
        if (!property.present() || property.format != 32) return {};
        auto *items = reinterpret_cast<unsigned long *>(property.data);
        return std::vector<Atom>(items, items + property.count);
    }

    Tk_Window mainWindow_;
    Display *display_;
    Window root_;
};

// The title: _NET_WM_NAME in UTF-8, or else the ICCCM WM_NAME in whatever
// encoding it names. A window without either has an empty title.
std::string XDesktopReader::title(DesktopWindow window)
{
    {
        Property name;
        read(window, "_NET_WM_NAME", atom("UTF8_STRING"), name);
        if (name.present() && name.format == 8)
            return std::string(reinterpret_cast<const char *>(name.data), name.count);
    }
    Property name;
    read(window, "WM_NAME", AnyPropertyType, name);
    if (!name.present() || name.format != 8) return {};
    if (name.type == XA_STRING) return latin1ToUtf8(name.data, name.count);
    if (name.type == atom("UTF8_STRING"))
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

Tk_Window mainWindowOrThrow()
{
    Tcl_Interp *interp = tk::interp();
    Tk_Window mainWindow = interp ? Tk_MainWindow(interp) : nullptr;
    if (!mainWindow) throw std::runtime_error("cannot ask for the foreground window: Tk has no display");
    return mainWindow;
}

// The cached answer of one interpreter's display, kept current by Tk's
// generic event handler, which sees every event of the connection.
class Watcher {
public:
    Watcher(Tcl_Interp *interp, Tk_Window mainWindow)
        : interp_(interp), reader_(mainWindow), cache_(reader_),
          activeAtom_(reader_.atom("_NET_ACTIVE_WINDOW")), checkAtom_(reader_.atom("_NET_SUPPORTING_WM_CHECK")),
          typeAtom_(reader_.atom("_NET_WM_WINDOW_TYPE")), stateAtom_(reader_.atom("_NET_WM_STATE")),
          netNameAtom_(reader_.atom("_NET_WM_NAME"))
    {
        // One round trip, once: other parts of the program may select
        // events on the root too.
        XWindowAttributes attributes;
        long mask = 0;
        if (XGetWindowAttributes(reader_.display(), reader_.root(), &attributes))
            mask = attributes.your_event_mask;
        XSelectInput(reader_.display(), reader_.root(), mask | PropertyChangeMask);
        Tk_CreateGenericHandler(onEvent, this);
        Tcl_CallWhenDeleted(interp_, onInterpDeleted, this);
    }
    ~Watcher()
    {
        Tk_DeleteGenericHandler(onEvent, this);
        Tcl_DontCallWhenDeleted(interp_, onInterpDeleted, this);
    }
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;

    Tcl_Interp *interp() const { return interp_; }
    ForegroundCache &cache() { return cache_; }

    static std::unique_ptr<Watcher> current;

private:
    DesktopProperty propertyOf(Atom atom) const
    {
        if (atom == activeAtom_) return DesktopProperty::activeWindow;
        if (atom == checkAtom_) return DesktopProperty::supportingWmCheck;
        if (atom == typeAtom_) return DesktopProperty::windowType;
        if (atom == stateAtom_) return DesktopProperty::state;
        if (atom == netNameAtom_ || atom == XA_WM_NAME) return DesktopProperty::title;
        return DesktopProperty::other;
    }

    static int onEvent(ClientData clientData, XEvent *event)
    {
        auto *self = static_cast<Watcher *>(clientData);
        if (event->xany.display != self->reader_.display()) return 0;
        bool changed = false;
        if (event->type == PropertyNotify) {
            const Window window = event->xproperty.window;
            changed = self->cache_.propertyChanged(window, window == self->reader_.root(),
                                                   self->propertyOf(event->xproperty.atom));
        } else if (event->type == DestroyNotify) {
            changed = self->cache_.windowDestroyed(event->xdestroywindow.window);
        }
        if (changed) stackingInputChanged();
        return 0;  // Tk handles the event as usual
    }

    static void onInterpDeleted(ClientData clientData, Tcl_Interp *)
    {
        if (current.get() == clientData) current.reset();
    }

    Tcl_Interp *interp_;
    XDesktopReader reader_;
    ForegroundCache cache_;
    Atom activeAtom_, checkAtom_, typeAtom_, stateAtom_, netNameAtom_;
};

std::unique_ptr<Watcher> Watcher::current;

Watcher &watcher()
{
    Tk_Window mainWindow = mainWindowOrThrow();
    if (!Watcher::current || Watcher::current->interp() != tk::interp())
        Watcher::current = std::make_unique<Watcher>(tk::interp(), mainWindow);
    return *Watcher::current;
}

}  // namespace

namespace {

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
    XDesktopReader reader(mainWindowOrThrow());
    const auto answer = readForeground(reader);
    return inSession(answer, answer || reader.supportingWmCheck() != None);
}

std::optional<ForegroundWindow> watchedForegroundWindow()
{
    if (auto told = compositorForeground()) return *told;
    ForegroundCache &cache = watcher().cache();
    const auto answer = cache.answer();
    return inSession(answer, cache.windowManagerRuns());
}

bool windowManagerRuns() { return watcher().cache().windowManagerRuns(); }

}  // namespace platform
