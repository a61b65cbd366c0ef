// X11: the foreground window is the window manager's active window, read
// through EWMH on Tk's own display connection. Any window read here can
// vanish between two requests; a Tk error handler around the requests turns
// the X error into a failed read instead of a fatal one.
#ifndef _WIN32

#include "platform/foreground.hpp"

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

// A window whose properties can no longer be read (it was destroyed).
struct WindowGone {
    int errorCode;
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

class PropertyReader {
public:
    PropertyReader(Tk_Window mainWindow)
        : mainWindow_(mainWindow), display_(Tk_Display(mainWindow)), trap_(display_)
    {
    }

    Display *display() const { return display_; }
    Atom atom(const char *name) const { return Tk_InternAtom(mainWindow_, name); }

    // Reads `name` of `window` (at most 64 KiB); throws WindowGone on an X error.
    void read(Window window, const char *name, Atom type, Property &property)
    {
        trap_.clear();
        unsigned long bytesAfter = 0;
        int status = XGetWindowProperty(display_, window, atom(name), 0, 16384, False, type,
                                        &property.type, &property.format, &property.count,
                                        &bytesAfter, &property.data);
        if (status != Success || trap_.failed()) {
            if (property.data) XFree(property.data);
            property.data = nullptr;
            property.type = None;
            throw WindowGone{trap_.failed() ? trap_.errorCode() : status};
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

private:
    Tk_Window mainWindow_;
    Display *display_;
    XErrorTrap trap_;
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

// The title: _NET_WM_NAME in UTF-8, or else the ICCCM WM_NAME in whatever
// encoding it names. A window without either has an empty title.
std::string windowTitle(PropertyReader &reader, Window window)
{
    {
        Property name;
        reader.read(window, "_NET_WM_NAME", reader.atom("UTF8_STRING"), name);
        if (name.present() && name.format == 8)
            return std::string(reinterpret_cast<const char *>(name.data), name.count);
    }
    Property name;
    reader.read(window, "WM_NAME", AnyPropertyType, name);
    if (!name.present() || name.format != 8) return {};
    if (name.type == XA_STRING) return latin1ToUtf8(name.data, name.count);
    if (name.type == reader.atom("UTF8_STRING"))
        return std::string(reinterpret_cast<const char *>(name.data), name.count);
    // COMPOUND_TEXT and the like: Xlib converts them.
    XTextProperty text{name.data, name.type, name.format, name.count};
    char **list = nullptr;
    int count = 0;
    std::string title;
    if (Xutf8TextPropertyToTextList(reader.display(), &text, &list, &count) >= Success && list) {
        for (int i = 0; i < count; ++i) title += list[i];
        XFreeStringList(list);
    } else {
        title.assign(reinterpret_cast<const char *>(name.data), name.count);
    }
    return title;
}

bool holds(const std::vector<Atom> &atoms, Atom atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// A window manager that has gone away leaves its root properties behind;
// its check window is then gone too.
bool windowManagerRuns(PropertyReader &reader, Window root)
{
    Window check = reader.windowId(root, "_NET_SUPPORTING_WM_CHECK");
    if (check == None) return false;
    try {
        return reader.windowId(check, "_NET_SUPPORTING_WM_CHECK") == check;
    } catch (const WindowGone &) {
        return false;
    }
}

std::optional<ForegroundWindow> askOnce(Tk_Window mainWindow)
{
    PropertyReader reader(mainWindow);
    Window root = RootWindow(reader.display(), Tk_ScreenNumber(mainWindow));
    if (!windowManagerRuns(reader, root)) return std::nullopt;
    Window active = reader.windowId(root, "_NET_ACTIVE_WINDOW");
    if (active == None) return std::nullopt;
    // The desktop's own window holds the focus while the user is at the desktop.
    if (holds(reader.atoms(active, "_NET_WM_WINDOW_TYPE"), reader.atom("_NET_WM_WINDOW_TYPE_DESKTOP")))
        return std::nullopt;
    ForegroundWindow result;
    result.title = windowTitle(reader, active);
    const std::vector<Atom> state = reader.atoms(active, "_NET_WM_STATE");
    result.maximised = holds(state, reader.atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
                       holds(state, reader.atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    return result;
}

}  // namespace

std::optional<ForegroundWindow> foregroundWindow()
{
    Tcl_Interp *interp = tk::interp();
    Tk_Window mainWindow = interp ? Tk_MainWindow(interp) : nullptr;
    if (!mainWindow) throw std::runtime_error("cannot ask for the foreground window: Tk has no display");
    // The active window can close while it is read; the next answer is
    // about whichever window the desktop activated instead.
    int errorCode = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            return askOnce(mainWindow);
        } catch (const WindowGone &gone) {
            errorCode = gone.errorCode;
        }
    }
    // The window manager can keep naming a window that no longer exists
    // (openbox does for a while after a dialog closes): no window is in
    // front then, as far as anyone can see.
    if (errorCode == BadWindow) return std::nullopt;
    throw std::runtime_error("cannot read the foreground window: X error " + std::to_string(errorCode));
}

}  // namespace platform

#endif
