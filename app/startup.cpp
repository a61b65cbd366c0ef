#include "app/startup.hpp"

#include "app/buttons.hpp"
#include "app/command_line.hpp"
#include "app/fonts.hpp"
#include "app/program_directory.hpp"
#include "app/state.hpp"
#include "app/widgets.hpp"
#include "platform/tcl.hpp"
#include "platform/tcl_library.hpp"
#include "platform/window.hpp"
#include "storage/state.hpp"

#include <tk.h>

#include <random>
#include <string>

namespace {

constexpr const char *accentYellow = "#E6B905";
constexpr const char *windowBackground = "#333333";
constexpr const char *iconFile = "./res/images/icons/iconx32.png";

void loadImage(const char *name, const char *file)
{
    try {
        tk::call({"image", "create", "photo", name, "-file", resourceFile(file)});
    } catch (const tk::TclError &error) {
        throw tk::TclError("cannot load image " + resourceFile(file) + ": " + error.what());
    }
}

std::string randomGeometry()
{
    std::random_device seed;
    std::mt19937 generator(seed());
    const int x = std::uniform_int_distribution<int>(10, 900)(generator);
    const int y = std::uniform_int_distribution<int>(10, 500)(generator);
    return "310x310+" + std::to_string(x) + "+" + std::to_string(y);
}

void createWindow()
{
    tk::call({"wm", "withdraw", widgets::root});
    // The class names the program to the desktop (WM_CLASS), which groups
    // its windows and matches them to its menu entry.
    tk::call({"toplevel", widgets::window, "-class", "Scrivlet"});
    tk::call({"wm", "title", widgets::window, "Scrivlet"});
    platform::makeToolWindow(widgets::window);
    tk::call({"wm", "geometry", widgets::window, randomGeometry()});
    tk::call({widgets::window, "configure", "-background", windowBackground});
}

void showWindow()
{
    tk::call({"wm", "deiconify", widgets::window});
    tk::evalConstant("tkwait visibility .window");
}

void buildTitleBarButton(const ImageButton &button, const char *padyOption)
{
    std::vector<tk::Obj> words{"button", button.path, "-image", button.normalImage, "-bd", 0,
                               "-bg", accentYellow, "-activebackground", accentYellow,
                               "-highlightthickness", 0, "-command", button.command};
    if (padyOption) {
        words.emplace_back("-pady");
        words.emplace_back(padyOption);
    }
    tk::call(words);
}

void gridTitleBarControl(const char *path, int column)
{
    tk::call({"grid", path, "-row", 0, "-column", column, "-padx", 5, "-pady", 5, "-sticky", "W"});
    accentItems.emplace_back(path);
}

void buildTitleBar()
{
    tk::call({"frame", widgets::titleBar, "-relief", "flat", "-background", accentYellow});
    buildTitleBarButton(imageButtons[0], nullptr);
    gridTitleBarControl(imageButtons[0].path, 0);
    buildTitleBarButton(imageButtons[1], "4");
    gridTitleBarControl(imageButtons[1].path, 1);
    buildTitleBarButton(imageButtons[2], "4");
    gridTitleBarControl(imageButtons[2].path, 2);
}

void buildTextArea()
{
    tk::call({"frame", widgets::notesFrame, "-relief", "flat", "-background", windowBackground,
              "-height", 240, "-width", 300});
    tk::call({"grid", widgets::notesFrame, "-row", 1, "-column", 0, "-columnspan", 5});
    tk::call({"grid", "columnconfigure", widgets::notesFrame, 0, "-weight", 10});
    tk::call({"grid", "propagate", widgets::notesFrame, 0});

    tk::call({"text", widgets::notes, "-undo", 1, "-font", "Segoe_UI 11", "-background",
              windowBackground, "-foreground", "white", "-insertbackground", "white",
              "-selectbackground", "#616161", "-padx", 5, "-pady", 10, "-bd", 0, "-relief",
              "flat", "-highlightthickness", 0, "-wrap", "word", "-height", "10.5", "-width", 36, "-tabs",
              tk::Obj::list({"0.5c", "3c", "5c"})});
    tk::call({"grid", widgets::notes, "-row", 0, "-column", 0, "-rowspan", 5, "-columnspan", 5});
    tk::call({widgets::notes, "delete", "1.0", "end"});

    tk::Obj described = tk::call({"font", "actual", tk::call({widgets::notes, "cget", "-font"})});
    std::vector<tk::Obj> create{"font", "create", "segoe_font"};
    for (const tk::Obj &word : described.elements()) create.push_back(word);
    tk::call(create);
    tk::call({"update", "idletasks"});
    tk::call({"font", "configure", "segoe_font", "-family", textFontFamily, "-size", 11});
    tk::call({widgets::notes, "configure", "-font", "segoe_font"});
}

struct MenuEntry {
    const char *kind;         // command, radiobutton, separator, cascade
    const char *label;
    const char *accelerator;  // nullptr for none
    const char *command;      // a constant script, nullptr for none
};

constexpr MenuEntry mainMenuEntries[] = {
    {"command", "Choose theme:", nullptr, nullptr},
    {"radiobutton", "Blue", nullptr, "accentblue"},
    {"radiobutton", "Yellow", nullptr, "accentyellow"},
    {"radiobutton", "Green", nullptr, "accentgreen"},
    {"radiobutton", "Pink", nullptr, "accentpink"},
    {"separator", nullptr, nullptr, nullptr},
    {"command", "Open Note", nullptr, "openFileChoose"},
    {"command", "Save Note", "(Ctr+s)", "saveNote"},
    {"cascade", "More...", nullptr, nullptr},
    {"separator", nullptr, nullptr, nullptr},
    {"command", "Undo", "(Ctr+z)",
     "if {[.window.notesFrame.notes edit canundo]} {.window.notesFrame.notes edit undo}"},
    {"command", "Redo", "(Ctr+y)",
     "if {[.window.notesFrame.notes edit canredo]} {.window.notesFrame.notes edit redo}"},
    {"command", "Quit", "(Ctr+q)", "windowdestroy"},
    {"command", "Help/About", nullptr, "openReadme"},
};

constexpr MenuEntry advancedMenuEntries[] = {
    {"command", "Notes List", nullptr, "openNotesList"},
    {"command", "Clear Cache", nullptr, "clearCache"},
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
        if (entry.label) words.insert(words.end(), {"-label", entry.label});
        if (entry.accelerator) words.insert(words.end(), {"-accelerator", entry.accelerator});
        if (entry.command) words.insert(words.end(), {"-command", entry.command});
        if (std::string_view(entry.kind) == "cascade")
            words.insert(words.end(), {"-menu", widgets::advancedMenu});
        tk::call(words);
    }
}

void buildMenu()
{
    const ImageButton &button = imageButtons[3];
    tk::call({"menubutton", button.path, "-image", button.normalImage, "-bd", 0, "-bg",
              accentYellow, "-activebackground", accentYellow, "-relief", "flat", "-pady", 4,
              "-highlightthickness", 0});
    gridTitleBarControl(button.path, 3);
    tk::call({"font", "create", "segoe_font_menu", "-family", textFontFamily, "-size", 10});
    createMenu(widgets::mainMenu);
    createMenu(widgets::advancedMenu);
    addMenuEntries(widgets::advancedMenu, advancedMenuEntries, std::size(advancedMenuEntries));
    tk::call({button.path, "configure", "-menu", widgets::mainMenu});
    addMenuEntries(widgets::mainMenu, mainMenuEntries, std::size(mainMenuEntries));
}

void buildCloseButton()
{
    const ImageButton &button = imageButtons[4];
    buildTitleBarButton(button, "4");
    tk::call({"grid", button.path, "-row", 0, "-column", 6, "-padx", tk::Obj::list({150, 20}),
              "-sticky", "E"});
    accentItems.emplace_back(button.path);
}

void buildFormattingBar()
{
    tk::call({"frame", widgets::bottomBar, "-relief", "flat", "-background", "#242424", "-pady", 3});
    tk::call({"grid", widgets::bottomBar, "-row", 3, "-column", 0, "-columnspan", 10, "-rowspan",
              1, "-sticky", "WE"});
    int column = 1;
    for (size_t i = titleBarButtonCount; i < imageButtons.size(); ++i, ++column) {
        const ImageButton &button = imageButtons[i];
        tk::call({"button", button.path, "-image", button.normalImage, "-bd", 0, "-bg",
                  windowBackground, "-activebackground", windowBackground, "-fg", "white",
                  "-padx", 3, "-pady", 4, "-highlightthickness", 0, "-command", button.command});
        tk::call({"grid", button.path, "-row", 0, "-column", column, "-padx", 5, "-pady", 5,
                  "-sticky", "W"});
    }
}

struct KeyBinding {
    const char *event;
    const char *script;
};

// Bound on the text area, so they act only while it has the keyboard focus.
// A command that returns "break" keeps the text area's own binding for the
// same key from running too.
constexpr KeyBinding noteKeys[] = {
    {"<Control-Key-b>", "if {[bolder] eq {break}} break"},
    {"<Control-Key-i>", "if {[italicizer] eq {break}} break"},
    {"<Control-Key-u>", "if {[underliner] eq {break}} break"},
    {"<Control-Key-t>", "if {[codify] eq {break}} break"},
    {"<Control-Key-q>", "windowdestroy"},
    {"<Control-Key-s>", "if {[saveNote] eq {break}} break"},
    {"<Control-Key-k>", "if {[link] eq {break}} break"},
    {"<Control-Key-o>", "if {[openLink] eq {break}} break"},
    {"<Control-slash>", "if {[strikethrough] eq {break}} break"},
    // Tk on X11 redoes with Ctrl+Shift+Z and pastes with Ctrl+Y; the menu
    // promises Ctrl+Y for redo.
    {"<Control-Key-y>", "if {[%W edit canredo]} {%W edit redo}; break"},
};

void bindEvents()
{
    tk::call({"bind", widgets::titleBar, "<Button-1>", "getPos %X %Y"});
    for (const KeyBinding &key : noteKeys) tk::call({"bind", widgets::notes, key.event, key.script});
    for (const ImageButton &button : imageButtons) {
        tk::call({"bind", button.path, "<Enter>", button.hoverHandler});
        tk::call({"bind", button.path, "<Leave>", button.normalHandler});
    }
}

int reportBackgroundError(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc >= 2) tk::reportError(tk::Obj(objv[1]).str());
    Tcl_ResetResult(interp);
    return TCL_OK;
}

}  // namespace

Tcl_Interp *createInterpreter(const char *argv0)
{
    Tcl_FindExecutable(argv0);
    Tcl_Interp *interp = Tcl_CreateInterp();
    tk::setInterp(interp);
    platform::pointTclAtProgramLibrary(interp);
    if (Tcl_Init(interp) != TCL_OK)
        throw tk::TclError("cannot initialise Tcl: " + tk::Obj(Tcl_GetObjResult(interp)).str());
    platform::settleSystemEncoding(interp);
    if (Tk_Init(interp) != TCL_OK)
        throw tk::TclError("cannot initialise Tk: " + tk::Obj(Tcl_GetObjResult(interp)).str());
    // Errors in event handlers go to the console as one line each.
    Tcl_CreateObjCommand(interp, "scrivletReportError", reportBackgroundError, nullptr, nullptr);
    tk::evalConstant("interp bgerror {} scrivletReportError");
    tk::defineRegisteredCommands();
    return interp;
}

void buildNoteWindow(const StartupOptions &options)
{
    resetAppState();
    resetStorageState();
    chooseFontFamilies();
    createWindow();
    showWindow();
    loadImage("icon", iconFile);
    tk::call({"wm", "iconphoto", widgets::root, "-default", "icon"});
    tk::call({"grid", "columnconfigure", widgets::window, tk::Obj::list({0, 1, 2, 3, 4, 5, 6}),
              "-weight", 1});
    for (const ImageButton &button : imageButtons) loadImage(button.normalImage, button.normalFile);
    for (const ImageButton &button : imageButtons) loadImage(button.hoverImage, button.hoverFile);
    buildTitleBar();
    buildTextArea();
    buildMenu();
    buildCloseButton();
    buildFormattingBar();
    tk::call({"grid", widgets::titleBar, "-row", 0, "-column", 0, "-columnspan", 5, "-sticky", "WE"});
    bindEvents();
    if (options.armTimers) {
        tk::call({"after", 200, "topOrNot"});
        tk::call({"after", 3000, "autoSave"});
    }
    if (options.file) {
        // A note that cannot be opened leaves an empty, unbound window.
        try {
            tk::call({"openFile", *options.file});
        } catch (const tk::TclError &error) {
            tk::reportError(error.what());
        }
    }
}

int runScrivlet(int argc, char **argv)
{
    StartupOptions options;
    if (int exitCode = 0; !parseCommandLine(argc, argv, options.file, exitCode)) return exitCode;
    try {
        settleProgramDirectory(options.file);
        createInterpreter(argv[0]);
        buildNoteWindow(options);
    } catch (const std::exception &error) {
        tk::reportError(error.what());
        return 1;
    }
    Tk_MainLoop();
    return 0;
}
