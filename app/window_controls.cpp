#include "app/window_controls.hpp"

#include "app/buttons.hpp"
#include "app/note_documents.hpp"
#include "app/program_directory.hpp"
#include "note/widgets.hpp"
#include "platform/process.hpp"
#include "platform/tcl.hpp"
#include "platform/window_placement.hpp"

#include <exception>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

const std::string saveQuestion =
    "Do you want to save this note" + std::string(45, ' ') + "before you leave?" + std::string(3, ' ');

namespace {

// The characters with Unicode's White_Space property.
constexpr const char *whiteSpaceOnly =
    R"(^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$)";

}  // namespace

// ---- dragging by the title bar -------------------------------------------

// At a press on the title bar's free background: the window manager moves
// the window with the pointer where it can, and its release ends the drag
// as the title bar's would. Otherwise, or should the motion still come
// here, the window keeps, all through the drag, the offset to the pointer
// that it has now.
tk::Obj getPos(const tk::Args &args)
{
    const long long pointerX = args[0].toInt();
    const long long pointerY = args[1].toInt();
    const long long offsetX = tk::call({"winfo", "rootx", widgets::window}).toInt() - pointerX;
    const long long offsetY = tk::call({"winfo", "rooty", widgets::window}).toInt() - pointerY;
    // The handler is a list of words, so the offsets stay plain numbers.
    tk::call({"bind", widgets::titleBar, "<B1-Motion>",
              tk::Obj::list({commands::moveWindow.name, "%X", "%Y", offsetX, offsetY})});
    platform::beginWindowMove(widgets::titleBar, pointerX, pointerY, commands::noteMoved.name);
    return {};
}

tk::Obj moveWindow(const tk::Args &args)
{
    platform::moveWindow(widgets::window, args[0].toInt() + args[2].toInt(), args[1].toInt() + args[3].toInt());
    return {};
}

// ---- hover images: a pair of handlers for every image button -------------

tk::Procedure hoverImageCommand(const ImageButton &button)
{
    return [&button](const tk::Args &) {
        tk::call({button.path, "configure", "-image", button.hoverImage});
        return tk::Obj();
    };
}

tk::Procedure normalImageCommand(const ImageButton &button)
{
    return [&button](const tk::Args &) {
        tk::call({button.path, "configure", "-image", button.normalImage});
        return tk::Obj();
    };
}

// ---- other processes ----------------------------------------------------

// A further, independent note window: the program's executable beside this
// one, or, in a development set-up without it, the running executable.
void startNoteWindow(const std::vector<std::string> &args)
{
    fs::path program = platform::programDirectory() / platform::programExecutableName;
    std::error_code error;
    if (!fs::is_regular_file(program, error)) program = platform::runningExecutable();
    platform::startProcess(program.string(), args);
}

tk::Obj createNewWindow(const tk::Args &)
{
    startNoteWindow({});
    return tk::breakResult();
}

tk::Obj openNotesList(const tk::Args &)
{
    platform::openFolder(notesFolder());
    return tk::Obj();
}

// The help page shipped with the program, then the project's web page.
tk::Obj openReadme(const tk::Args &)
{
    for (const std::string &address : helpAddresses(helpPage(), SCRIVLET_HOME_PAGE)) {
        try {
            platform::openWebAddress(address);
        } catch (const std::exception &error) {
            tk::reportError(error.what());
        }
    }
    return tk::Obj();
}

// ---- quitting -----------------------------------------------------------

namespace {

void leave() { tk::call({"destroy", widgets::root}); }

}  // namespace

// Quits, first asking about an unbound note that holds text. A bound note
// is saved once more, when it changed; if that fails, the note is rescued
// into a file of its own, and the message says where; if nothing takes
// it, the window stays open and says so (leaveNote). Returns nothing, also
// when run by Ctrl+Q. The window manager's close runs it too.
tk::Obj windowdestroy(NoteWindow &window, const tk::Args &)
{
    if (leaveNote(window, NoteLeaving::quit)) leave();
    return tk::Obj();
}

// Bound to the note window's <Destroy>, which its children report too: the
// process never outlives its note window, however the window went.
tk::Obj noteWindowGone(const tk::Args &args)
{
    if (args[0].str() == widgets::window && tk::call({"winfo", "exists", widgets::root}).toBool()) leave();
    return tk::Obj();
}

// Ctrl+A selects the whole text, as Tk's own binding does on Windows (on
// X11 Tk's would move to the start of the line).
tk::Obj selectAllText(const tk::Args &)
{
    tk::call({widgets::notes, "tag", "add", "sel", "1.0", "end"});
    return tk::breakResult();
}

tk::Obj undoNote(const tk::Args &)
{
    if (tk::call({widgets::notes, "edit", "canundo"}).toBool()) tk::call({widgets::notes, "edit", "undo"});
    return tk::breakResult();
}

tk::Obj redoNote(const tk::Args &)
{
    if (tk::call({widgets::notes, "edit", "canredo"}).toBool()) tk::call({widgets::notes, "edit", "redo"});
    return tk::breakResult();
}

bool isBlankText(const std::string &text)
{
    return tk::call({"regexp", whiteSpaceOnly, text}).toBool();
}

std::vector<std::string> helpAddresses(const fs::path &helpPage, std::string_view homePage)
{
    std::vector<std::string> addresses{fileAddress(helpPage)};
    if (!homePage.empty()) addresses.emplace_back(homePage);
    return addresses;
}

std::string fileAddress(const fs::path &path)
{
    const std::u8string generic = path.generic_u8string();
    const std::string bytes(generic.begin(), generic.end());
    std::string address = "file://";
    // A drive path ("C:/notes") needs the empty host's slash of its own.
    if (bytes.size() >= 2 && bytes[1] == ':') address += '/';
    constexpr char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || (c == ':' && i == 1);
        if (plain) {
            address += static_cast<char>(c);
        } else {
            address += '%';
            address += hex[c >> 4];
            address += hex[c & 0xF];
        }
    }
    return address;
}
