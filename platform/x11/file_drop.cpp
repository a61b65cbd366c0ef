// X11: the note window as a drop target of the XDND protocol (version 5),
// a part of the desktop object. The window manager's wrapper of the note
// window says XdndAware; a drag source then sends it XdndEnter, a stream of
// XdndPosition and either XdndLeave or XdndDrop. Each position is answered
// with XdndStatus, which tells whether the window would take the drop; the
// drop with XdndFinished, which tells whether it uses them.
//
// The window only takes files, as `text/uri-list` read through the
// XdndSelection. The list is asked for at the first position, so that the
// answer says whether these files are wanted; the status waits for it
// (a source sends its next position only once it has one). A source that
// gives no data before the drop is answered "yes" until the drop, and the
// list is asked for again then. Whatever the list holds is data: it is
// decoded into paths (platform/file_drop.hpp) and handed to the window's
// handlers, never run.
#include "platform/file_drop.hpp"
#include "platform/x11/desktop.hpp"

#include "platform/tcl.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::x11 {
namespace {

constexpr long xdndVersion = 5;
// The most a list may hold: far more than any drag of files gives.
constexpr size_t largestUriList = 16 * 1024 * 1024;

// Ignores the X errors of the requests made while it lives: a drag
// source's window may be gone at any moment.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display *display) : handler_(Tk_CreateErrorHandler(display, -1, -1, -1, nullptr, nullptr))
    {
    }
    ~IgnoredXErrors() { Tk_DeleteErrorHandler(handler_); }
    IgnoredXErrors(const IgnoredXErrors &) = delete;
    IgnoredXErrors &operator=(const IgnoredXErrors &) = delete;

private:
    Tk_ErrorHandler handler_;
};

}  // namespace

class FileDropTarget {
public:
    FileDropTarget(Desktop &desktop, Window wrapper, FileDropHandlers handlers);
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget &) = delete;
    FileDropTarget &operator=(const FileDropTarget &) = delete;

    void onEvent(const XEvent &event);

private:
    // Where the drop's list stands.
    enum class ListState { notAsked, asked, arrived, refused };
    // The drag now over the window; `source` None while there is none.
    struct Drag {
        Window source = None;
        bool offersUris = false;
        ListState list = ListState::notAsked;
        bool incremental = false;  // the list comes in pieces (INCR)
        std::string bytes;
        std::vector<std::string> files;
        DropUse use = DropUse::none;  // what the handlers said of `files`
        bool statusOwed = false;   // a position waits for its answer
        bool dropped = false;
        int x = 0, y = 0;          // the last position, on the screen
    };
    // A drop whose files the handlers take at the next idle moment.
    struct PendingDrop {
        std::vector<std::string> files;
        int x, y;
    };

    void enter(const XClientMessageEvent &message);
    void position(const XClientMessageEvent &message);
    void drop(const XClientMessageEvent &message);
    void selectionArrived(const XSelectionEvent &event);
    void pieceArrived();
    void listArrived();
    void listRefused();
    void askForList(Time time);
    // Reads and deletes our property: false when it cannot be read whole.
    bool readProperty(std::string &bytes, Atom &type);
    void answerPosition(bool accept);
    void finish(Window source, bool accepted);
    void takeDrop();
    static void runPendingDrop(ClientData clientData);
    void send(Window source, Atom type, long l1, long l2, long l3, long l4);

    Display *display_;
    Window wrapper_;
    FileDropHandlers handlers_;
    Atom aware_, enter_, position_, status_, leave_, drop_, finished_, selection_, typeList_, actionCopy_,
        uriList_, property_, incr_;
    Drag drag_;
    std::deque<PendingDrop> pending_;
};

FileDropTarget::FileDropTarget(Desktop &desktop, Window wrapper, FileDropHandlers handlers)
    : display_(desktop.display()), wrapper_(wrapper), handlers_(std::move(handlers))
{
    const Tk_Window main = desktop.mainWindow();
    aware_ = Tk_InternAtom(main, "XdndAware");
    enter_ = Tk_InternAtom(main, "XdndEnter");
    position_ = Tk_InternAtom(main, "XdndPosition");
    status_ = Tk_InternAtom(main, "XdndStatus");
    leave_ = Tk_InternAtom(main, "XdndLeave");
    drop_ = Tk_InternAtom(main, "XdndDrop");
    finished_ = Tk_InternAtom(main, "XdndFinished");
    selection_ = Tk_InternAtom(main, "XdndSelection");
    typeList_ = Tk_InternAtom(main, "XdndTypeList");
    actionCopy_ = Tk_InternAtom(main, "XdndActionCopy");
    uriList_ = Tk_InternAtom(main, "text/uri-list");
    property_ = Tk_InternAtom(main, "_SCRIVLET_DROP");
    incr_ = Tk_InternAtom(main, "INCR");
    const long version = xdndVersion;
    XChangeProperty(display_, wrapper_, aware_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&version), 1);
}

FileDropTarget::~FileDropTarget()
{
    Tcl_CancelIdleCall(runPendingDrop, this);
}

void FileDropTarget::onEvent(const XEvent &event)
{
    switch (event.type) {
    case ClientMessage: {
        const XClientMessageEvent &message = event.xclient;
        if (message.window != wrapper_ || message.format != 32) return;
        if (message.message_type == enter_) {
            enter(message);
        } else if (message.message_type == position_) {
            position(message);
        } else if (message.message_type == leave_) {
            if (static_cast<Window>(message.data.l[0]) == drag_.source) drag_ = Drag{};
        } else if (message.message_type == drop_) {
            drop(message);
        }
        break;
    }
    case SelectionNotify:
        if (event.xselection.requestor == wrapper_ && event.xselection.selection == selection_ &&
            drag_.source != None && drag_.list == ListState::asked)
            selectionArrived(event.xselection);
        break;
    case PropertyNotify:
        if (event.xproperty.window == wrapper_ && event.xproperty.atom == property_ &&
            event.xproperty.state == PropertyNewValue && drag_.incremental && drag_.list == ListState::asked)
            pieceArrived();
        break;
    default: break;
    }
}

void FileDropTarget::enter(const XClientMessageEvent &message)
{
    drag_ = Drag{};
    drag_.source = static_cast<Window>(message.data.l[0]);
    const long version = (static_cast<unsigned long>(message.data.l[1]) >> 24) & 0xFF;
    if (version < 3) {
        // Too old to be told anything the way this window tells it.
        drag_.source = None;
        return;
    }
    std::vector<Atom> types;
    if (message.data.l[1] & 1) {
        // More than three types: the source's list.
        IgnoredXErrors ignored(display_);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, drag_.source, typeList_, 0, 1024, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (type == XA_ATOM && format == 32) {
                const auto *atoms = reinterpret_cast<const unsigned long *>(data);
                types.assign(atoms, atoms + count);
            }
            XFree(data);
        }
    } else {
        for (int i = 2; i < 5; ++i) types.push_back(static_cast<Atom>(message.data.l[i]));
    }
    for (Atom type : types)
        if (type == uriList_) drag_.offersUris = true;
}

void FileDropTarget::position(const XClientMessageEvent &message)
{
    const auto source = static_cast<Window>(message.data.l[0]);
    if (source != drag_.source || drag_.dropped) return;
    const auto where = static_cast<unsigned long>(message.data.l[2]);
    drag_.x = static_cast<int>((where >> 16) & 0xFFFF);
    drag_.y = static_cast<int>(where & 0xFFFF);
    if (!drag_.offersUris) return answerPosition(false);
    switch (drag_.list) {
    case ListState::notAsked:
        askForList(static_cast<Time>(message.data.l[3]));
        drag_.statusOwed = true;
        break;
    case ListState::asked: drag_.statusOwed = true; break;
    case ListState::arrived: answerPosition(drag_.use != DropUse::none); break;
    case ListState::refused: answerPosition(true); break;  // the drop tells
    }
}

void FileDropTarget::drop(const XClientMessageEvent &message)
{
    const auto source = static_cast<Window>(message.data.l[0]);
    if (source != drag_.source || !drag_.offersUris) {
        finish(source, false);
        if (source == drag_.source) drag_ = Drag{};
        return;
    }
    drag_.dropped = true;
    drag_.statusOwed = false;
    switch (drag_.list) {
    case ListState::arrived: takeDrop(); break;
    case ListState::asked: break;  // taken once the list is in
    case ListState::notAsked:
    case ListState::refused: askForList(static_cast<Time>(message.data.l[2])); break;
    }
}

void FileDropTarget::askForList(Time time)
{
    drag_.list = ListState::asked;
    drag_.incremental = false;
    drag_.bytes.clear();
    XDeleteProperty(display_, wrapper_, property_);
    XConvertSelection(display_, selection_, uriList_, property_, wrapper_, time);
    XFlush(display_);
}

bool FileDropTarget::readProperty(std::string &bytes, Atom &type)
{
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display_, wrapper_, property_, 0, static_cast<long>(largestUriList / 4), True,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return false;
    bool whole = after == 0 && (format == 8 || count == 0 || type == incr_);
    if (whole && type != incr_) bytes.assign(reinterpret_cast<const char *>(data), count);
    if (data) XFree(data);
    return whole;
}

void FileDropTarget::selectionArrived(const XSelectionEvent &event)
{
    if (event.property == None) return listRefused();
    std::string bytes;
    Atom type = None;
    if (!readProperty(bytes, type)) return listRefused();
    if (type == incr_) {
        // Deleting the property (done by reading it) asks for the pieces.
        drag_.incremental = true;
        return;
    }
    drag_.bytes = std::move(bytes);
    listArrived();
}

void FileDropTarget::pieceArrived()
{
    std::string piece;
    Atom type = None;
    if (!readProperty(piece, type)) return listRefused();
    if (piece.empty()) return listArrived();  // the last piece is empty
    if (drag_.bytes.size() + piece.size() > largestUriList) return listRefused();
    drag_.bytes += piece;
}

void FileDropTarget::listArrived()
{
    drag_.list = ListState::arrived;
    drag_.incremental = false;
    drag_.files = filesOfUriList(drag_.bytes);
    drag_.bytes.clear();
    drag_.use = drag_.files.empty() ? DropUse::none : handlers_.use(drag_.files);
    if (drag_.dropped) return takeDrop();
    if (drag_.statusOwed) answerPosition(drag_.use != DropUse::none);
}

void FileDropTarget::listRefused()
{
    drag_.list = ListState::refused;
    drag_.incremental = false;
    drag_.bytes.clear();
    if (drag_.dropped) {
        finish(drag_.source, false);
        drag_ = Drag{};
        return;
    }
    if (drag_.statusOwed) answerPosition(true);
}

void FileDropTarget::answerPosition(bool accept)
{
    drag_.statusOwed = false;
    // Bit 1: a position for every move, so that the drop point is known;
    // no rectangle to keep quiet in.
    send(drag_.source, status_, (accept ? 1 : 0) | 2, 0, 0, accept ? static_cast<long>(actionCopy_) : None);
}

void FileDropTarget::finish(Window source, bool accepted)
{
    send(source, finished_, accepted ? 1 : 0, accepted ? static_cast<long>(actionCopy_) : None, 0, 0);
}

// The source learns at once whether the drop is used, and the drag ends
// there; the files go to the handlers at the next idle moment, outside the
// event's handling (a note window brought to the front then is not held
// back by the source's grab of the pointer).
void FileDropTarget::takeDrop()
{
    finish(drag_.source, drag_.use == DropUse::used);
    if (drag_.use != DropUse::none) {
        if (pending_.empty()) Tcl_DoWhenIdle(runPendingDrop, this);
        pending_.push_back({std::move(drag_.files), drag_.x, drag_.y});
    }
    drag_ = Drag{};
}

void FileDropTarget::runPendingDrop(ClientData clientData)
{
    auto *self = static_cast<FileDropTarget *>(clientData);
    while (!self->pending_.empty()) {
        PendingDrop drop = std::move(self->pending_.front());
        self->pending_.pop_front();
        try {
            self->handlers_.dropped(drop.files, drop.x, drop.y);
        } catch (const std::exception &error) {
            tk::reportError(std::string("dropped files: ") + error.what());
        } catch (...) {
            tk::reportError("dropped files: cannot take them");
        }
    }
}

void FileDropTarget::send(Window source, Atom type, long l1, long l2, long l3, long l4)
{
    if (source == None) return;
    XEvent event{};
    XClientMessageEvent &message = event.xclient;
    message.type = ClientMessage;
    message.display = display_;
    message.window = source;
    message.message_type = type;
    message.format = 32;
    message.data.l[0] = static_cast<long>(wrapper_);
    message.data.l[1] = l1;
    message.data.l[2] = l2;
    message.data.l[3] = l3;
    message.data.l[4] = l4;
    IgnoredXErrors ignored(display_);
    XSendEvent(display_, source, False, NoEventMask, &event);
    XFlush(display_);
}

void PartDeleter::operator()(FileDropTarget *part) const { delete part; }

void fileDropEvent(Desktop &desktop, const XEvent &event) { desktop.fileDrop->onEvent(event); }

}  // namespace platform::x11

namespace platform {

// The note window is the one window of the process that markNoteWindow
// marked; its wrapper is the desktop's already.
void acceptFileDrops(const char *, FileDropHandlers handlers)
{
    x11::Desktop &desktop = x11::Desktop::of("cannot take dropped files");
    if (desktop.ownWindow.wrapper == None)
        throw std::runtime_error("cannot take dropped files: the note window is not marked yet");
    // The desktop hands the part every event; a failure there is reported
    // by the desktop.
    desktop.fileDrop.reset(new x11::FileDropTarget(desktop, desktop.ownWindow.wrapper, std::move(handlers)));
}

}  // namespace platform
