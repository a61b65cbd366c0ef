// X11: every note window carries the property _SCRIVLET_NOTE_FILE (UTF-8,
// the absolute path of the note file it is bound to, empty while unbound).
// Its presence is what marks a note window among the window manager's
// managed windows (_NET_CLIENT_LIST) and, while a note is withdrawn, among
// the root's children; the title "Scrivlet" is shared with nothing else of
// ours but is no proof, and the class "Scrivlet" is also that of our
// dialogs.
//
// Showing a note is an EWMH activation request made the way a pager makes
// it, with the server's time: every window manager that honours
// _NET_ACTIVE_WINDOW de-iconifies the window, raises it and leaves it where
// it is. The last note shown keeps the focus, so every note's stacking tick
// sees a note in front and leaves it up. wlroots compositors take that
// request only as a wish for attention; there the compositor's list of
// windows activates the notes (compositor_activation.hpp). A note that was
// withdrawn is mapped again.
//
// Hiding is the ICCCM iconify request (WM_CHANGE_STATE IconicState). Some
// window managers refuse it (mutter does for the note) or leave the window
// on the screen (sway marks it minimised and goes on showing it), so a
// note whose allowed actions lack minimising, or that is still viewable a
// moment later, is withdrawn instead; one that even then stays on the
// screen makes the request fail. A note hidden either way carries
// _SCRIVLET_HIDDEN until it is shown again, and only then, so that its own
// stacking tick, which otherwise shows an iconified note again (as after
// the desktop's "show desktop"), leaves it hidden.

#include "platform/note_windows.hpp"

#include "platform/tcl.hpp"
#include "platform/x11/compositor_activation.hpp"
#include "platform/x11/desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace {

constexpr const char *noteFileProperty = "_SCRIVLET_NOTE_FILE";
constexpr const char *hiddenProperty = "_SCRIVLET_HIDDEN";
constexpr long sourcePager = 2;

// Windows may go while we look at them: their errors are no failure.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

// A connection of our own, its errors ignored while it is open. Xlib's
// error handler is the process's: the toolkit's is put back afterwards.
class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr))
    {
        if (display_) previous_ = XSetErrorHandler(ignoreErrors);
    }
    ~Connection()
    {
        if (!display_) return;
        XCloseDisplay(display_);
        XSetErrorHandler(previous_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Display *get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

private:
    Display *display_;
    XErrorHandler previous_ = nullptr;
};

// A whole property of `window`, or nullopt when it has none of `type`.
std::optional<std::vector<unsigned char>> readProperty(Display *display, Window window, Atom property, Atom type,
                                                       int *format = nullptr)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, bytesAfter = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &actualType,
                                          &actualFormat, &count, &bytesAfter, &data);
    std::optional<std::vector<unsigned char>> result;
    if (status == Success && actualType == type && actualType != None) {
        const size_t unit = actualFormat == 32 ? sizeof(long) : actualFormat / 8;
        result.emplace(data, data + count * unit);
        if (format) *format = actualFormat;
    }
    if (data) XFree(data);
    return result;
}

// The windows the window manager manages, iconified or not.
std::vector<Window> clientList(Display *display)
{
    int format = 0;
    auto list = readProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False),
                             XA_WINDOW, &format);
    if (!list || format != 32) return {};
    const auto *ids = reinterpret_cast<const unsigned long *>(list->data());
    return std::vector<Window>(ids, ids + list->size() / sizeof(long));
}

// The windows the window manager manages and the root's children (a
// withdrawn note is no longer managed) that carry our note property.
std::vector<Window> noteWindows(Display *display)
{
    const Window root = DefaultRootWindow(display);
    std::vector<Window> candidates = clientList(display);
    Window rootOut = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootOut, &parent, &children, &count) && children)
        for (unsigned int i = 0; i < count; ++i)
            if (std::find(candidates.begin(), candidates.end(), children[i]) == candidates.end())
                candidates.push_back(children[i]);
    if (children) XFree(children);
    const Atom noteFile = XInternAtom(display, noteFileProperty, False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::vector<Window> notes;
    for (Window window : candidates)
        if (readProperty(display, window, noteFile, utf8)) notes.push_back(window);
    return notes;
}

bool windowManagerRunning(Display *display)
{
    int format = 0;
    auto check = readProperty(display, DefaultRootWindow(display),
                              XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, &format);
    return check && !check->empty();
}

// The server's time now: a change of a property of a window of our own
// comes back with it.
Time serverTime(Display *display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom atom = XInternAtom(display, "_SCRIVLET_TIME", False);
    XChangeProperty(display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event{};
    XWindowEvent(display, window, PropertyChangeMask, &event);
    XDestroyWindow(display, window);
    return event.xproperty.time;
}

bool viewable(Display *display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Waits until none of `windows` is viewable, or a while has passed: the
// window manager carries a request out when it comes to it. Returns those
// still viewable.
std::vector<Window> stillViewable(Display *display, const std::vector<Window> &windows)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::vector<Window> left = windows;
    for (;;) {
        std::erase_if(left, [&](Window window) { return !viewable(display, window); });
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// `managed`: the window manager's clients, null without a window manager.
void showWindow(Display *display, Window window, const std::vector<Window> *managed, Time time)
{
    XDeleteProperty(display, window, XInternAtom(display, hiddenProperty, False));
    if (!managed || std::find(managed->begin(), managed->end(), window) == managed->end()) {
        // Withdrawn (or no window manager): mapped, the window manager
        // manages it anew.
        XMapRaised(display, window);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = sourcePager;
    event.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// The window manager tells that it will not minimise the window: its
// allowed actions (_NET_WM_ALLOWED_ACTIONS) lack minimising. Told nothing,
// it may.
bool minimisingRefused(Display *display, Window window)
{
    int format = 0;
    auto actions = readProperty(display, window, XInternAtom(display, "_NET_WM_ALLOWED_ACTIONS", False), XA_ATOM,
                                &format);
    if (!actions || format != 32) return false;
    const auto *atoms = reinterpret_cast<const unsigned long *>(actions->data());
    const unsigned long *end = atoms + actions->size() / sizeof(long);
    return std::find(atoms, end, XInternAtom(display, "_NET_WM_ACTION_MINIMIZE", False)) == end;
}

// Waits a while for `window` to become the active window.
bool becomesActive(Display *display, Window window)
{
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    for (;;) {
        int format = 0;
        auto named = readProperty(display, DefaultRootWindow(display), active, XA_WINDOW, &format);
        if (named && format == 32 && named->size() >= sizeof(long) &&
            *reinterpret_cast<const unsigned long *>(named->data()) == window)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void markHidden(Display *display, Window window)
{
    long mark = 1;
    XChangeProperty(display, window, XInternAtom(display, hiddenProperty, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&mark), 1);
}

// Hides every note: iconified, or withdrawn where that leaves it on the
// screen. Throws when some stay on the screen, their marks taken back.
void hideWindows(Display *display, const std::vector<Window> &notes, bool managed)
{
    std::vector<Window> iconified, shown;
    for (Window window : notes) {
        markHidden(display, window);
        // Without a window manager nobody iconifies it.
        if (managed && !minimisingRefused(display, window)) {
            XIconifyWindow(display, window, DefaultScreen(display));
            iconified.push_back(window);
        } else {
            shown.push_back(window);
        }
    }
    XSync(display, False);
    if (!iconified.empty()) {
        const std::vector<Window> left = stillViewable(display, iconified);
        shown.insert(shown.end(), left.begin(), left.end());
    }
    if (shown.empty()) return;
    for (Window window : shown) XWithdrawWindow(display, window, DefaultScreen(display));
    XSync(display, False);
    shown = stillViewable(display, shown);
    if (shown.empty()) return;
    for (Window window : shown) XDeleteProperty(display, window, XInternAtom(display, hiddenProperty, False));
    XSync(display, False);
    throw std::runtime_error("cannot hide " + std::to_string(shown.size()) + " of " + std::to_string(notes.size()) +
                             " note windows: the window manager keeps them on the screen");
}

std::string canonicalText(const std::string &file)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return error ? file : canonical.string();
}

long processOf(Display *display, Window window)
{
    int format = 0;
    auto pid = readProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, &format);
    if (!pid || format != 32 || pid->size() < sizeof(long)) return -1;
    return *reinterpret_cast<const long *>(pid->data());
}

// ---- the note window's own side ---------------------------------------------

Tk_Window toplevelOf(const char *path)
{
    Tcl_Interp *interp = tk::interp();
    Tk_Window main = interp ? Tk_MainWindow(interp) : nullptr;
    Tk_Window tkwin = main ? Tk_NameToWindow(interp, path, main) : nullptr;
    if (!tkwin) throw tk::TclError(std::string("bad window path name \"") + path + "\"");
    return tkwin;
}

// The toolkit's wrapper of the top-level: the window the window manager
// manages, which holds the window manager's properties.
Window wrapperOf(const char *path)
{
    Tk_Window tkwin = toplevelOf(path);
    Tk_MakeWindowExist(tkwin);
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Tk_Display(tkwin), Tk_WindowId(tkwin), &root, &parent, &children, &count))
        throw std::runtime_error("cannot find the note window's wrapper window");
    if (children) XFree(children);
    return parent;
}

void setNoteFile(Display *display, Window window, const std::string &file)
{
    XChangeProperty(display, window, XInternAtom(display, noteFileProperty, False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(file.data()), static_cast<int>(file.size()));
    XFlush(display);
}

}  // namespace

void x11::ownWindowEvent(Desktop &desktop, const XEvent &event)
{
    OwnWindow &own = desktop.ownWindow;
    if (event.xany.window != own.wrapper) return;
    const Atom hidden = desktop.atoms().noteHidden;
    if (event.type == PropertyNotify && event.xproperty.atom == hidden) {
        own.keptHidden = event.xproperty.state == PropertyNewValue;
    } else if (event.type == MapNotify && own.keptHidden) {
        // Shown again by other means (a pager, the window manager's own
        // keys): the mark no longer holds.
        own.keptHidden = false;
        XDeleteProperty(desktop.display(), own.wrapper, hidden);
    }
}

int gatherNoteWindows(NoteWindowsAction action)
{
    Connection display;
    if (!display) {
        const char *name = XDisplayName(nullptr);
        throw std::runtime_error(std::string("cannot open display \"") + (name ? name : "") + "\"");
    }
    const bool managed = windowManagerRunning(display.get());
    const std::vector<Window> notes = noteWindows(display.get());
    if (action == NoteWindowsAction::hideAll) {
        hideWindows(display.get(), notes, managed);
        return static_cast<int>(notes.size());
    }
    const Time time = serverTime(display.get());
    std::vector<Window> clients = clientList(display.get());
    for (Window window : notes) showWindow(display.get(), window, managed ? &clients : nullptr, time);
    XSync(display.get(), False);
    if (managed && !notes.empty()) {
        // A note that comes back while another program is still the active
        // one steps behind it at its next stacking tick, before its own
        // activation arrives. So once every note is mapped again, and their
        // ticks have seen it, each is activated once more: then a note is
        // the active window and the others keep their place above the rest.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        auto allViewable = [&] {
            for (Window window : notes)
                if (!viewable(display.get(), window)) return false;
            return true;
        };
        while (!allViewable() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Time again = serverTime(display.get());
        clients = clientList(display.get());
        for (Window window : notes) showWindow(display.get(), window, &clients, again);
        XSync(display.get(), False);
        x11::activateThroughCompositor(display.get(), notes);
    }
    return static_cast<int>(notes.size());
}

bool raiseWindowShowing(const std::string &file)
{
    Connection display;
    if (!display) return false;
    // What this window's toolkit still buffers goes first (such as closing
    // the Find window that chose the note): the window manager then sees
    // that window go before the activation, instead of handing the focus
    // on from it after the activated note has taken it.
    if (tk::applicationAlive()) XSync(Tk_Display(Tk_MainWindow(tk::interp())), False);
    const std::string wanted = canonicalText(file);
    const Atom noteFile = XInternAtom(display.get(), noteFileProperty, False);
    const Atom utf8 = XInternAtom(display.get(), "UTF8_STRING", False);
    for (Window window : noteWindows(display.get())) {
        auto bytes = readProperty(display.get(), window, noteFile, utf8);
        if (!bytes || bytes->empty() || processOf(display.get(), window) == static_cast<long>(getpid())) continue;
        if (std::string(bytes->begin(), bytes->end()) != wanted) continue;
        const bool managed = windowManagerRunning(display.get());
        const std::vector<Window> clients = clientList(display.get());
        showWindow(display.get(), window, managed ? &clients : nullptr, serverTime(display.get()));
        XSync(display.get(), False);
        if (!managed) return true;
        try {
            if (x11::activateThroughCompositor(display.get(), {window})) return true;
        } catch (const std::exception &error) {
            tk::reportError(error.what());
        }
        // Handing the focus on from a window that just went (the Find
        // window), the window manager may set it at a time later than the
        // one this request carries, and the X server then ignores the
        // request's focus. Not active a moment later, the note is asked for
        // once more, with the time after that.
        if (!becomesActive(display.get(), window)) {
            const std::vector<Window> now = clientList(display.get());
            showWindow(display.get(), window, &now, serverTime(display.get()));
            XSync(display.get(), False);
        }
        return true;
    }
    return false;
}

void markNoteWindow(const char *path)
{
    const Window wrapper = wrapperOf(path);
    x11::Desktop &desktop = x11::Desktop::of("cannot mark the note window");
    desktop.ownWindow = {wrapper, false};
    setNoteFile(desktop.display(), wrapper, "");
}

void publishNoteFile(const char *path, const std::string &file)
{
    Tk_Window tkwin = toplevelOf(path);
    setNoteFile(Tk_Display(tkwin), wrapperOf(path), file.empty() ? file : canonicalText(file));
}

bool keptHidden()
{
    const x11::Desktop *desktop = x11::Desktop::find();
    return desktop && desktop->ownWindow.keptHidden;
}

}  // namespace platform
