#include "app/startup.hpp"

#include "app/buttons.hpp"
#include "app/command_line.hpp"
#include "app/commands.hpp"
#include "app/rich_clipboard.hpp"
#include "app/cursor_blink.hpp"
#include "app/dialog_titles.hpp"
#include "app/display_scale.hpp"
#include "app/file_drop.hpp"
#include "app/fonts.hpp"
#include "app/note_documents.hpp"
#include "app/placement.hpp"
#include "app/note_windows.hpp"
#include "app/outside_changes.hpp"
#include "app/program_directory.hpp"
#include "app/scroll_indicator.hpp"
#include "app/session_end.hpp"
#include "app/tooltips.hpp"
#include "app/undo_history.hpp"
#include "formatting/commands.hpp"
#include "note/command_row.hpp"
#include "note/font_families.hpp"
#include "note/note_window.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "platform/monitors.hpp"
#include "platform/stacking_tick.hpp"
#include "platform/tcl.hpp"
#include "platform/window.hpp"
#include "platform/window_placement.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char *windowBackground = "#333333";
constexpr const char *iconFile = "./res/images/icons/iconx32.png";

void loadImage(const char *name, const char *file)
{
    const std::string scaledFile = resourceFile(scaledImageFile(file));
    try {
        tk::call({"image", "create", "photo", name, "-file", scaledFile});
    } catch (const tk::TclError &error) {
        throw tk::TclError("cannot load image " + scaledFile + ": " + error.what());
    }
}

// At a random place, or at the given one moved wholly onto a monitor the
// display has now (a note coming back at login).
NotePlace notePlace(const std::optional<NotePlace> &given, int side)
{
    if (given) return placeOnMonitors(*given, side, side, platform::monitorAreas());
    std::random_device seed;
    std::mt19937 generator(seed());
    NotePlace place;
    place.x = std::uniform_int_distribution<int>(10, 900)(generator);
    place.y = std::uniform_int_distribution<int>(10, 500)(generator);
    return place;
}

void createWindow(const std::optional<NotePlace> &place)
{
    tk::call({"wm", "withdraw", widgets::root});
    // The class names the program to the desktop (WM_CLASS), which groups
    // its windows and matches them to its menu entry.
    tk::call({"toplevel", widgets::window, "-class", "Scrivlet"});
    tk::call({"wm", "title", widgets::window, noteWindowTitle});
    platform::makeToolWindow(widgets::window);
    platform::markNoteWindow(widgets::window);
    const int side = scaledPixels(310);
    const NotePlace at = notePlace(place, side);
    platform::placeWindow(widgets::window, side, side, at.x, at.y);
    tk::call({widgets::window, "configure", "-background", windowBackground});
}

// Shows the window and waits until it is on screen, so that the user sees
// it while the rest is built. The wait is bounded: a window manager that is
// slow to map it (or never reports its visibility) only delays start-up by
// a few seconds instead of stopping it for good.
void showWindow()
{
    tk::call({"wm", "deiconify", widgets::window});
    tk::evalConstant(R"(
        set ::scrivletShown 0
        bind .window <Visibility> {set ::scrivletShown 1}
        set scrivletDeadline [after 5000 {set ::scrivletShown 1}]
        vwait ::scrivletShown
        after cancel $scrivletDeadline
        bind .window <Visibility> {}
        unset ::scrivletShown scrivletDeadline
    )");
}

// How the buttons of each bar look; the accent theme recolours the title
// bar's later.
struct BarLook {
    Bar bar;
    const char *background;
    const char *foreground;  // nullptr: the toolkit's
    int buttonPadx;          // 0: the toolkit's
};

const BarLook &barLook(Bar bar)
{
    static const BarLook looks[] = {
        {Bar::title, startTheme().colour, nullptr, 0},
        {Bar::formatting, windowBackground, "white", 3},
    };
    for (const BarLook &look : looks)
        if (look.bar == bar) return look;
    throw std::logic_error("no look for a bar");
}

void buildImageButton(NoteWindow &window, const ImageButton &button)
{
    const BarLook &look = barLook(button.bar);
    const bool isMenuButton = button.kind == ButtonKind::menubutton;
    std::vector<tk::Obj> words{isMenuButton ? "menubutton" : "button", button.path, "-image", button.normalImage,
                               "-bd", 0, "-bg", look.background, "-activebackground", look.background};
    if (look.foreground) words.insert(words.end(), {"-fg", look.foreground});
    if (look.buttonPadx) words.insert(words.end(), {"-padx", scaledPixels(look.buttonPadx)});
    if (isMenuButton) words.insert(words.end(), {"-relief", "flat"});
    if (button.pady) words.insert(words.end(), {"-pady", scaledPixelList(button.pady)});
    words.insert(words.end(), {"-highlightthickness", 0});
    if (button.command) words.insert(words.end(), {"-command", button.command->name});
    tk::call(words);
    tk::call({"grid", button.path, "-row", 0, "-column", button.column, "-padx", scaledPixelList(button.gridPadx),
              "-pady", scaledPixels(5), "-sticky", button.sticky});
    if (button.bar == Bar::title) window.accentItems.emplace_back(button.path);
}

// A bar's frame and its buttons, in table order.
void buildBar(NoteWindow &window, Bar bar, const char *path, std::initializer_list<tk::Obj> frameOptions)
{
    std::vector<tk::Obj> words{"frame", path};
    words.insert(words.end(), frameOptions);
    tk::call(words);
    for (const ImageButton &button : imageButtons)
        if (button.bar == bar) buildImageButton(window, button);
}

void buildTextArea(NoteWindow &window)
{
    tk::call({"frame", widgets::notesFrame, "-relief", "flat", "-background", windowBackground,
              "-height", scaledPixels(240), "-width", scaledPixels(300)});
    tk::call({"grid", widgets::notesFrame, "-row", 1, "-column", 0, "-columnspan", 5});
    tk::call({"grid", "columnconfigure", widgets::notesFrame, 0, "-weight", 10});
    tk::call({"grid", "propagate", widgets::notesFrame, 0});

    // Tk's own undo stack is off: the note's undo history (app/undo_history.cpp)
    // keeps the tag changes too.
    tk::call({"text", widgets::notes, "-undo", 0, "-font", "Segoe_UI 11", "-background",
              windowBackground, "-foreground", "white", "-insertbackground", "white",
              "-selectbackground", "#616161", "-padx", scaledPixels(5), "-pady", scaledPixels(10), "-bd", 0, "-relief",
              "flat", "-highlightthickness", 0, "-wrap", "word", "-height", "10.5", "-width", 36, "-tabs",
              tk::Obj::list({"0.5c", "3c", "5c"})});
    undo::installHistory(window);
    tk::call({"grid", widgets::notes, "-row", 0, "-column", 0, "-rowspan", 5, "-columnspan", 5});
    tk::call({widgets::notes, "delete", "1.0", "end"});

    tk::Obj described = tk::call({"font", "actual", tk::call({widgets::notes, "cget", "-font"})});
    std::vector<tk::Obj> create{"font", "create", "segoe_font"};
    for (const tk::Obj &word : described.elements()) create.push_back(word);
    tk::call(create);
    tk::call({"update", "idletasks"});
    tk::call({"font", "configure", "segoe_font", "-family", textFontFamily, "-size", 11});
    tk::call({widgets::notes, "configure", "-font", "segoe_font"});
    buildScrollIndicator(window);
}

struct MenuEntry {
    const char *kind;           // command, radiobutton, separator, cascade
    const char *label;
    const char *accelerator;    // nullptr for none
    const CommandRow *command;  // nullptr for none
    const char *theme = nullptr;  // an accent theme's name: its label and command come from the theme table
};

constexpr MenuEntry mainMenuEntries[] = {
    {"command", "Choose theme:", nullptr, nullptr},
    {"radiobutton", nullptr, nullptr, nullptr, "blue"},
    {"radiobutton", nullptr, nullptr, nullptr, "yellow"},
    {"radiobutton", nullptr, nullptr, nullptr, "green"},
    {"radiobutton", nullptr, nullptr, nullptr, "pink"},
    {"separator", nullptr, nullptr, nullptr},
    {"command", "Open Note", nullptr, &commands::openFileChoose},
    {"command", "Save Note", "(Ctr+s)", &commands::saveNote},
    {"cascade", "More...", nullptr, nullptr},
    {"separator", nullptr, nullptr, nullptr},
    {"command", "Undo", "(Ctr+z)", &commands::undoNote},
    {"command", "Redo", "(Ctr+y)", &commands::redoNote},
    {"command", "Quit", "(Ctr+q)", &commands::windowdestroy},
    {"command", "Help/About", nullptr, &commands::openReadme},
};

constexpr MenuEntry advancedMenuEntries[] = {
    {"command", "Notes List", nullptr, &commands::openNotesList},
    {"command", "Clear Cache", nullptr, &commands::clearCache},
    {"command", "Find a Note…", "(Ctr+Shift+f)", &commands::findNote},
};

void createMenu(const char *path)
{
    tk::call({"menu", path, "-tearoff", 0, "-bd", 0, "-relief", "solid", "-font",
              "segoe_font_menu", "-activeborderwidth", 0, "-activebackground", "#c4c4c4",
              "-activeforeground", "#000000", "-selectcolor", "black"});
}

void addMenuEntries(const char *menu, const MenuEntry *entries, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const MenuEntry &entry = entries[i];
        std::vector<tk::Obj> words{menu, "add", entry.kind};
        const char *label = entry.label;
        const char *command = entry.command ? entry.command->name : nullptr;
        if (entry.theme) {
            const auto theme = std::find_if(accentThemes.begin(), accentThemes.end(),
                                            [&](const AccentTheme &t) { return std::string_view(t.name) == entry.theme; });
            if (theme == accentThemes.end()) throw std::logic_error(std::string("no accent theme ") + entry.theme);
            label = theme->label;
            command = theme->operation;
        }
        if (label) words.insert(words.end(), {"-label", label});
        if (entry.accelerator) words.insert(words.end(), {"-accelerator", entry.accelerator});
        if (command) words.insert(words.end(), {"-command", command});
        if (std::string_view(entry.kind) == "cascade")
            words.insert(words.end(), {"-menu", widgets::advancedMenu});
        tk::call(words);
    }
}

void buildMenu()
{
    tk::call({"font", "create", "segoe_font_menu", "-family", textFontFamily, "-size", 10});
    createMenu(widgets::mainMenu);
    createMenu(widgets::advancedMenu);
    addMenuEntries(widgets::advancedMenu, advancedMenuEntries, std::size(advancedMenuEntries));
    tk::call({widgets::menu, "configure", "-menu", widgets::mainMenu});
    addMenuEntries(widgets::mainMenu, mainMenuEntries, std::size(mainMenuEntries));
}

struct KeyBinding {
    const char *event;
    const CommandRow &command;
};

// Bound on the text area, so they act only while it has the keyboard focus.
constexpr KeyBinding noteKeys[] = {
    {"<Control-Key-b>", formatting::commands::bolder},
    {"<Control-Key-i>", formatting::commands::italicizer},
    {"<Control-Key-u>", formatting::commands::underliner},
    {"<Control-Key-t>", formatting::commands::codify},
    {"<Control-Key-q>", commands::windowdestroy},
    {"<Control-Key-s>", commands::saveNote},
    {"<Control-Key-k>", formatting::commands::link},
    {"<Control-Key-o>", formatting::commands::openLink},
    {"<Control-slash>", formatting::commands::strikethrough},
    {"<Control-Key-n>", commands::createNewWindow},
    {"<Control-Key-F>", commands::findNote},
    // Tk on X11 redoes with Ctrl+Shift+Z and pastes with Ctrl+Y; the menu
    // promises Ctrl+Y for redo.
    {"<Control-Key-y>", commands::redoNote},
    // Tk on X11 moves to the line's start with Ctrl+A; on Windows, and here,
    // it selects all the text.
    {"<Control-Key-a>", commands::selectAllText},
    {"<Control-Lock-Key-A>", commands::selectAllText},
    // Copy, cut and paste with the formatting and the pictures, from any
    // of the keys the toolkit gives them.
    {"<<Copy>>", commands::copyNote},
    {"<<Cut>>", commands::cutNote},
    {"<<Paste>>", commands::pasteNote},
    // In a bulleted list; elsewhere the text area's own keys.
    {"<Return>", commands::listReturn},
    {"<BackSpace>", commands::listBackspace},
};

// Pointer and modifier events on the text area: Ctrl+click opens the link
// under the pointer, and the pointer turns into a hand over links while
// Ctrl is held (state 4 is Ctrl held, 0 let go).
struct PointerEvent {
    const char *event;
    const char *fields;  // linkPointer's words
};
constexpr PointerEvent linkPointerEvents[] = {
    {"<Motion>", "%x %y %s"},
    {"<KeyPress-Control_L>", "%x %y 4"},
    {"<KeyPress-Control_R>", "%x %y 4"},
    {"<KeyRelease-Control_L>", "%x %y 0"},
    {"<KeyRelease-Control_R>", "%x %y 0"},
    {"<Leave>", "%x %y 0"},
};

void bindEvents(NoteWindow &window)
{
    tk::call({"bind", widgets::titleBar, "<Button-1>", bindingScript(commands::getPos, "%X %Y")});
    tk::call({"bind", widgets::titleBar, "<ButtonRelease-1>", commands::noteMoved.name});
    // A key's command that returns "break" keeps the text area's own
    // binding for the same key from running too.
    for (const KeyBinding &key : noteKeys) tk::call({"bind", widgets::notes, key.event, breakingScript(key.command)});
    for (const ImageButton &button : imageButtons) {
        tk::call({"bind", button.path, "<Enter>", button.hoverHandler});
        tk::call({"bind", button.path, "<Leave>", button.normalHandler});
    }
    installTooltips(window);
    installCursorBlink(window);
    tk::call({"bind", widgets::notes, "<Control-Button-1>", breakingScript(formatting::commands::openLinkAt, "%x %y")});
    tk::call({"bind", widgets::notes, "<<PasteSelection>>", breakingScript(commands::pasteSelection, "%x %y")});
    offerSelectionForms();
    for (const PointerEvent &binding : linkPointerEvents)
        tk::call({"bind", widgets::notes, binding.event, bindingScript(formatting::commands::linkPointer, binding.fields)});
    // The window manager's close is the quit command; and however the note
    // window goes, the process goes with it.
    tk::call({"wm", "protocol", widgets::window, "WM_DELETE_WINDOW", commands::windowdestroy.name});
    tk::call({"bind", widgets::window, "<Destroy>", bindingScript(commands::noteWindowGone, "%W")});
}

}  // namespace

NoteWindow &createInterpreter(const char *argv0)
{
    tk::createInterpreter(argv0);
    // The window lives as long as the interpreter, so that no command of it
    // ever runs without it.
    NoteWindow &window = tk::keepWithInterpreter("scrivlet::noteWindow", std::make_unique<NoteWindow>());
    defineAllCommands(window);
    return window;
}

void buildNoteWindow(NoteWindow &window, const StartupOptions &options)
{
    applyDesktopScale();
    chooseFontFamilies();
    createWindow(options.position);
    showWindow();
    loadImage("icon", iconFile);
    tk::call({"wm", "iconphoto", widgets::root, "-default", "icon"});
    tk::call({"grid", "columnconfigure", widgets::window, tk::Obj::list({0, 1, 2, 3, 4, 5, 6}),
              "-weight", 1});
    for (const ImageButton &button : imageButtons) loadImage(button.normalImage, button.normalFile);
    for (const ImageButton &button : imageButtons) loadImage(button.hoverImage, button.hoverFile);
    buildBar(window, Bar::title, widgets::titleBar, {"-relief", "flat", "-background", startTheme().colour});
    buildTextArea(window);
    buildMenu();
    buildBar(window, Bar::formatting, widgets::bottomBar,
             {"-relief", "flat", "-background", "#242424", "-pady", scaledPixels(3)});
    tk::call({"grid", widgets::bottomBar, "-row", 3, "-column", 0, "-columnspan", 10, "-rowspan", 1, "-sticky",
              "WE"});
    tk::call({"grid", widgets::titleBar, "-row", 0, "-column", 0, "-columnspan", 5, "-sticky", "WE"});
    bindEvents(window);
    if (options.armTimers) {
        platform::armStackingTick(commands::topOrNot.name, platform::pollingTickInterval);
        startAutosave(window);
    }
    if (options.watchSessionEnd) watchSessionEnd(window);
    // A window that cannot take dropped files works all the same.
    try {
        acceptDroppedFiles(window);
    } catch (const std::exception &error) {
        tk::reportError(error.what());
    }
    // A new note is ready to type into: the text area has the keyboard
    // whenever the window has it.
    tk::call({"focus", widgets::notes});
    if (options.file) {
        // A note that cannot be opened leaves an empty, unbound window.
        try {
            tk::call({(options.restore ? commands::restoreNote : commands::openFile).name, *options.file});
        } catch (const tk::TclError &error) {
            tk::reportError(error.what());
        }
    }
}

int runScrivlet(int argc, char **argv)
{
    StartupOptions options;
    options.watchSessionEnd = true;
    std::optional<platform::NoteWindowsAction> gather;
    if (int exitCode = 0; !parseCommandLine(argc, argv, options.file, gather, exitCode, &options.position,
                                                    &options.restore))
        return exitCode;
    // Decided before the toolkit starts: these make no window of their own.
    if (gather) return gatherNotes(*gather);
    // A note whose file went since the last session leaves no empty window.
    if (options.restore && options.file && !noteComesBack(*options.file)) return 0;
    try {
        settleProgramDirectory(options.file);
        // A note that another window shows already comes to the front there.
        if (options.file && raiseWindowShowingNote(*options.file)) return 0;
        buildNoteWindow(createInterpreter(argv[0]), options);
    } catch (const std::exception &error) {
        tk::reportError(error.what());
        return 1;
    }
    tk::runEventLoop();
    return 0;
}
