// X11: the clipboard and the PRIMARY selection with more than text on them.
// Every form a copy offers is text, so Tk's own selection owner serves
// them (TARGETS, and INCR for large ones). Reading takes any form,
// binary ones too, which Tk cannot: the desktop's selection reader asks
// the owner through a window of its own, and follows INCR transfers.
#include "platform/clipboard.hpp"

#include "platform/tcl.hpp"
#include "platform/x11/desktop.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::x11 {

// The desktop's part that reads selections: a window of its own, never
// shown, that owners hand their data to, and the one transfer under way.
class SelectionReader {
public:
    explicit SelectionReader(Desktop &desktop)
        : display(desktop.display()),
          window(XCreateSimpleWindow(display, desktop.root(), -10, -10, 1, 1, 0, 0, 0)),
          property(Tk_InternAtom(desktop.mainWindow(), "_SCRIVLET_SELECTION")),
          incr(Tk_InternAtom(desktop.mainWindow(), "INCR"))
    {
        XSelectInput(display, window, PropertyChangeMask);
    }
    ~SelectionReader() { XDestroyWindow(display, window); }

    enum class State { idle, waiting, incremental, done, failed };

    Display *display;
    Window window;
    Atom property, incr;
    // What the request in flight asked for: an answer to an earlier request
    // that gave up waiting is not this one's.
    Atom selection = None, target = None;
    State state = State::idle;
    std::string data;         // format 8 and 16: the bytes
    std::vector<Atom> atoms;  // format 32: the items
    Atom type = None;
    std::string failure;
    std::chrono::steady_clock::time_point lastProgress;
};

void PartDeleter::operator()(SelectionReader *part) const { delete part; }

namespace {

// An owner that sends nothing for this long has gone or hangs.
constexpr auto silence = std::chrono::seconds(5);

// Reads the property the owner filled, and deletes it, which tells an
// owner sending INCR to go on.
void takeProperty(SelectionReader &reader, bool first)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *value = nullptr;
    const long longest = long(largestClipboardData / 4 + 1);
    if (XGetWindowProperty(reader.display, reader.window, reader.property, 0, longest, True, AnyPropertyType, &type,
                           &format, &items, &after, &value) != Success) {
        reader.state = SelectionReader::State::failed;
        reader.failure = "its data could not be read";
        return;
    }
    reader.lastProgress = std::chrono::steady_clock::now();
    if (after > 0) XDeleteProperty(reader.display, reader.window, reader.property);
    if (first && type == reader.incr) {
        // The data comes in pieces; deleting the property asked for the first.
        reader.state = SelectionReader::State::incremental;
        if (value) XFree(value);
        return;
    }
    if (after > 0 || reader.data.size() + items * (format / 8) > largestClipboardData) {
        if (value) XFree(value);
        reader.state = SelectionReader::State::failed;
        reader.failure = "it is larger than " + std::to_string(largestClipboardData >> 20) + " MB";
        return;
    }
    if (value) {
        if (format == 32) {
            const long *longs = reinterpret_cast<const long *>(value);
            for (unsigned long i = 0; i < items; ++i) reader.atoms.push_back(Atom(longs[i]));
        } else {
            reader.data.append(reinterpret_cast<const char *>(value), items * (format / 8));
        }
        XFree(value);
    }
    if (type != None && type != reader.incr) reader.type = type;
    // A transfer in pieces ends with an empty one.
    if (first || items == 0) reader.state = SelectionReader::State::done;
}

// The timer only wakes the waiting loop, which looks at the silence itself.
void onSilenceCheck(ClientData) {}

struct Transfer {
    Atom type = None;
    std::string data;
    std::vector<Atom> atoms;
};

// Asks the owner of `selection` for `target` and waits for the answer,
// handling every other event meanwhile, as Tk's own selection get does.
// nullopt when the owner refuses; throws when it goes silent.
std::optional<Transfer> transfer(Desktop &desktop, Atom selection, Atom target, const std::string &asking)
{
    if (!desktop.selectionReader) desktop.selectionReader.reset(new SelectionReader(desktop));
    SelectionReader &reader = *desktop.selectionReader;
    if (reader.state == SelectionReader::State::waiting || reader.state == SelectionReader::State::incremental)
        throw std::runtime_error(asking + ": another paste is still waiting for its data");
    reader.state = SelectionReader::State::waiting;
    reader.data.clear();
    reader.atoms.clear();
    reader.type = None;
    reader.failure.clear();
    reader.selection = selection;
    reader.target = target;
    reader.lastProgress = std::chrono::steady_clock::now();
    XDeleteProperty(reader.display, reader.window, reader.property);
    XConvertSelection(reader.display, selection, target, reader.property, reader.window, CurrentTime);
    XFlush(reader.display);

    // One timer at a time wakes the loop to look at the silence.
    Tcl_TimerToken timer = nullptr;
    while (true) {
        if (Desktop::find() != &desktop) throw std::runtime_error(asking + ": the window went away");
        if (reader.state != SelectionReader::State::waiting && reader.state != SelectionReader::State::incremental)
            break;
        const auto quiet = std::chrono::steady_clock::now() - reader.lastProgress;
        if (quiet >= silence) {
            reader.state = SelectionReader::State::failed;
            reader.failure = "the program that holds it did not answer for " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(silence).count()) +
                             " seconds";
            break;
        }
        if (!timer) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(silence - quiet).count() + 1;
            timer = Tcl_CreateTimerHandler(int(left), onSilenceCheck, nullptr);
        }
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        // The timer fired or not: make a fresh one for the next wait.
        Tcl_DeleteTimerHandler(timer);
        timer = nullptr;
    }
    const SelectionReader::State state = reader.state;
    reader.state = SelectionReader::State::idle;
    if (state == SelectionReader::State::failed) {
        if (reader.failure.empty()) return std::nullopt;  // refused
        throw std::runtime_error(asking + ": " + reader.failure);
    }
    return Transfer{reader.type, std::move(reader.data), std::move(reader.atoms)};
}

std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = uint8_t(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(char(0xC0 | byte >> 6));
            out.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

struct FormRow {
    const char *target;
    ClipboardContent::Kind kind;
};
// The forms a paste takes, best first.
constexpr FormRow pastedForms[] = {
    {noteFragmentType, ClipboardContent::Kind::note},
    {"image/png", ClipboardContent::Kind::png},
    {"text/html", ClipboardContent::Kind::html},
    {"UTF8_STRING", ClipboardContent::Kind::text},
    {"STRING", ClipboardContent::Kind::text},
};

}  // namespace

void selectionEvent(Desktop &desktop, const XEvent &event)
{
    SelectionReader &reader = *desktop.selectionReader;
    if (event.xany.window != reader.window) return;
    if (event.type == SelectionNotify && reader.state == SelectionReader::State::waiting &&
        event.xselection.selection == reader.selection && event.xselection.target == reader.target) {
        if (event.xselection.property == None) reader.state = SelectionReader::State::failed;
        else takeProperty(reader, true);
    } else if (event.type == PropertyNotify && reader.state == SelectionReader::State::incremental &&
               event.xproperty.atom == reader.property && event.xproperty.state == PropertyNewValue) {
        takeProperty(reader, false);
    }
}

}  // namespace platform::x11

namespace platform {

void offerClipboard(const ClipboardOffer &offer)
{
    tk::call({"clipboard", "clear"});
    tk::call({"clipboard", "append", "--", offer.text});
    if (!offer.html.empty())
        tk::call({"clipboard", "append", "-type", "text/html", "-format", "UTF8_STRING", "--", offer.html});
    if (!offer.note.empty())
        tk::call({"clipboard", "append", "-type", noteFragmentType, "-format", "UTF8_STRING", "--", offer.note});
}

void offerSelectionForms(const std::string &widget, const std::string &htmlCommand, const std::string &noteCommand)
{
    tk::call({"selection", "handle", "-selection", "PRIMARY", "-type", "text/html", "-format", "UTF8_STRING", widget,
              htmlCommand});
    tk::call({"selection", "handle", "-selection", "PRIMARY", "-type", noteFragmentType, "-format", "UTF8_STRING",
              widget, noteCommand});
}

ClipboardContent readClipboard(Selection which)
{
    using namespace x11;
    const std::string name = which == Selection::clipboard ? "clipboard" : "PRIMARY selection";
    const std::string asking = "cannot paste from the " + name;
    Desktop &desktop = Desktop::of(asking.c_str());
    Display *display = desktop.display();
    Tk_Window main = desktop.mainWindow();
    const Atom selection = which == Selection::clipboard ? Tk_InternAtom(main, "CLIPBOARD") : XA_PRIMARY;
    if (XGetSelectionOwner(display, selection) == None) return {};

    std::vector<Atom> offered;
    if (auto targets = transfer(desktop, selection, Tk_InternAtom(main, "TARGETS"), asking))
        offered = std::move(targets->atoms);
    for (const FormRow &form : pastedForms) {
        const Atom target = Tk_InternAtom(main, form.target);
        // An owner that lists nothing is asked for text.
        const bool listed = std::find(offered.begin(), offered.end(), target) != offered.end();
        if (!listed && !(offered.empty() && form.kind == ClipboardContent::Kind::text)) continue;
        std::optional<Transfer> got = transfer(desktop, selection, target, asking);
        if (!got) {
            if (!listed) continue;
            throw std::runtime_error(asking + ": the program that holds it offered " + form.target +
                                     " but did not hand it over (has it gone?)");
        }
        ClipboardContent content{form.kind, std::move(got->data)};
        if (got->type == XA_STRING) content.data = latin1ToUtf8(content.data);
        return content;
    }
    return {};
}

}  // namespace platform
