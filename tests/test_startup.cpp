// Start-up: the note window's widgets as built in-process, and the real
// program on a display with a window manager.
#include "app/buttons.hpp"
#include "note/font_families.hpp"
#include "note/note_window.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

using StartupTest = NoteWindowTest;

// The note window is a toplevel apart from Tk's root window, which stays withdrawn, so title, size
// and place are read from the one and the state from the other.
TEST_F(StartupTest, WindowIsTitledSizedAndPlaced)
{
    update();
    EXPECT_EQ(tk::call({"wm", "title", widgets::window}).str(), "Scrivlet");
    EXPECT_EQ(tk::call({"wm", "state", widgets::root}).str(), "withdrawn");
    std::smatch match;
    std::string geometry = tk::call({"wm", "geometry", widgets::window}).str();
    // Tk writes an offset as a plus sign followed by the number, so a window partly off the screen
    // reads like 310x310+-5+40; the optional minus lets that form match. The match must succeed
    // before its groups are read below.
    ASSERT_TRUE(std::regex_match(geometry, match, std::regex(R"((\d+)x(\d+)\+(-?\d+)\+(-?\d+))")))
        << geometry;
    EXPECT_EQ(match[1], "310");
    EXPECT_EQ(match[2], "310");
    EXPECT_EQ(cget(widgets::window, "-background"), "#333333");
}

TEST_F(StartupTest, AccentItemsAreTheTitleBarControlsInOrder)
{
    // The vector comparison pins the order as well as the members, so a control that is added or
    // moved has to be changed here too.
    EXPECT_EQ(noteWindow().accentItems, (std::vector<std::string>{widgets::newButton, widgets::save,
                                                     widgets::openlink, widgets::menu,
                                                     widgets::closeButton}));
    EXPECT_STREQ(noteWindow().theme().name, "yellow");
    // Both colours are compared because Tk paints a button with -activebackground while the
    // pointer is over it; if the two differed, the control would change colour on hover.
    for (const std::string &item : noteWindow().accentItems) {
        EXPECT_EQ(cget(item, "-background"), "#E6B905") << item;
        EXPECT_EQ(cget(item, "-activebackground"), "#E6B905") << item;
    }
}

TEST_F(StartupTest, TextAreaUsesTheNoteFontAndOptions)
{
    EXPECT_EQ(cget(widgets::notes, "-font"), "segoe_font");
    EXPECT_EQ(tk::call({"font", "configure", "segoe_font", "-size"}).str(), "11");
    EXPECT_EQ(tk::call({"font", "configure", "segoe_font", "-family"}).str(), textFontFamily);
    // Tk's own undo stack is off: the note's undo history keeps the steps.
    EXPECT_EQ(cget(widgets::notes, "-undo"), "0");
    EXPECT_EQ(cget(widgets::notes, "-wrap"), "word");
    EXPECT_EQ(cget(widgets::notes, "-selectbackground"), "#616161");
    EXPECT_EQ(strings(tk::call({widgets::notes, "cget", "-tabs"})),
              (std::vector<std::string>{"0.5c", "3c", "5c"}));
    // A Tk text widget keeps a final newline of its own, so reading up to "end" gives one newline
    // even for an empty note.
    EXPECT_EQ(text("1.0", "end"), "\n");
    // The frame keeps its size whatever the text asks for.
    setText(std::string(5000, 'x'));
    // Tk works out geometry when idle, so the sizes read below are current only once the pending
    // work has run. 5000 characters without a break would otherwise be free to stretch the frame
    // beyond 300 by 240.
    update();
    EXPECT_EQ(tk::call({"winfo", "width", widgets::notesFrame}).toInt(), 300);
    EXPECT_EQ(tk::call({"winfo", "height", widgets::notesFrame}).toInt(), 240);
}

// A slim bar in the accent colour shows while the text is longer than the
// text area, and goes when it fits again; the window keeps its layout.
TEST_F(StartupTest, ALongNoteShowsTheScrollIndicator)
{
    // Runs the pending layout and redraw work first and then asks whether the bar is mapped, so
    // each call judges the text as it stands at that moment.
    const auto shown = [] {
        update();
        return tk::call({"winfo", "ismapped", widgets::scrollIndicator}).toBool();
    };
    // Forty lines are more than the 240 pixel high frame can show, while the three short lines set
    // first fit, so the two cases lie on either side of the limit.
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\n";
    setText("one\ntwo\nthree");
    EXPECT_FALSE(shown());
    setText(lines);
    EXPECT_TRUE(shown());
    EXPECT_EQ(cget(widgets::scrollIndicator, "-background"), "#E6B905");
    // Its place follows the view: at the top first, lower once scrolled down.
    const long long top = tk::call({"winfo", "y", widgets::scrollIndicator}).toInt();
    tk::call({widgets::notes, "see", "end"});
    update();
    EXPECT_GT(tk::call({"winfo", "y", widgets::scrollIndicator}).toInt(), top);
    // Switching the theme while the bar is visible shows that an existing bar is recoloured, not
    // just one that appears later.
    tk::call({"accentgreen"});
    EXPECT_EQ(cget(widgets::scrollIndicator, "-background"), "#65BA5A");
    tk::call({widgets::notes, "delete", "4.0", "end"});
    EXPECT_FALSE(shown());
    EXPECT_EQ(tk::call({"winfo", "width", widgets::notesFrame}).toInt(), 300);
    EXPECT_EQ(tk::call({"winfo", "height", widgets::notesFrame}).toInt(), 240);
}

TEST_F(StartupTest, MenuHoldsEveryEntryInOrder)
{
    struct Entry {
        std::string type, label, accelerator;
    };
    const std::vector<Entry> expected{
        {"command", "Choose theme:", ""}, {"radiobutton", "Blue", ""},
        {"radiobutton", "Yellow", ""},    {"radiobutton", "Green", ""},
        {"radiobutton", "Pink", ""},      {"separator", "", ""},
        {"command", "Open Note", ""},     {"command", "Save Note", "(Ctr+s)"},
        {"cascade", "More...", ""},       {"separator", "", ""},
        {"command", "Undo", "(Ctr+z)"},   {"command", "Redo", "(Ctr+y)"},
        {"command", "Quit", "(Ctr+q)"},   {"command", "Help/About", ""},
    };
    // "index end" gives the last index, not the count: the 14 entries expected here give 13.
    // Asserting it first keeps the loop from asking for entries that do not exist.
    ASSERT_EQ(tk::call({widgets::mainMenu, "index", "end"}).toInt(), expected.size() - 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        tk::Obj index(static_cast<int>(i));
        EXPECT_EQ(tk::call({widgets::mainMenu, "type", index}).str(), expected[i].type) << i;
        // Tk separators have no -label or -accelerator option, and asking for one is a Tcl error,
        // so only their type is compared.
        if (expected[i].type == "separator") continue;
        EXPECT_EQ(tk::call({widgets::mainMenu, "entrycget", index, "-label"}).str(), expected[i].label);
        EXPECT_EQ(tk::call({widgets::mainMenu, "entrycget", index, "-accelerator"}).str(),
                  expected[i].accelerator);
    }
    // Index 8 is the "More..." cascade when the table above is counted from 0. The fixed index
    // holds only while the menu has no tear-off entry, which would take index 0 and shift the rest
    // by one.
    EXPECT_EQ(tk::call({widgets::mainMenu, "entrycget", 8, "-menu"}).str(), widgets::advancedMenu);
    EXPECT_EQ(tk::call({widgets::advancedMenu, "entrycget", 0, "-label"}).str(), "Notes List");
    EXPECT_EQ(tk::call({widgets::advancedMenu, "entrycget", 1, "-label"}).str(), "Clear Cache");
    EXPECT_EQ(cget(widgets::mainMenu, "-tearoff"), "0");
    EXPECT_EQ(cget(widgets::mainMenu, "-font"), "segoe_font_menu");
}

TEST_F(StartupTest, ButtonsShowTheirImagesInTheirCells)
{
    // Counts only the buttons after the title bar's, since the loop skips those before it reaches
    // the increment: the first button past them is expected in column 1, the next in column 2, and
    // so on in table order.
    int column = 1;
    for (size_t i = 0; i < imageButtons.size(); ++i) {
        const ImageButton &button = imageButtons[i];
        EXPECT_EQ(cget(button.path, "-image"), button.normalImage);
        if (i < titleBarButtonCount) continue;
        // "grid info" answers with a flat list of options and values, so the column is the word
        // right after -column. For a widget that is not gridded the list is empty, which the
        // assertion catches before the iterator is used.
        tk::Obj info = tk::call({"grid", "info", button.path});
        auto words = strings(info);
        auto at = std::find(words.begin(), words.end(), "-column");
        ASSERT_NE(at, words.end());
        EXPECT_EQ(*(at + 1), std::to_string(column++)) << button.path;
        EXPECT_EQ(cget(button.path, "-command"), button.command->name);
    }
}

TEST_F(StartupTest, MenuUndoAndRedoLeaveAnUntouchedNoteAlone)
{
    // With nothing typed yet there is no step to take back or repeat, and both entries must leave
    // the text empty without raising an error. Entries are invoked by label, so this does not
    // depend on their position.
    tk::call({widgets::mainMenu, "invoke", "Undo"});
    tk::call({widgets::mainMenu, "invoke", "Redo"});
    EXPECT_EQ(text(), "");
    // The text goes in through the widget command, not the keyboard, and the whole word is
    // expected to be a single undo step.
    tk::call({widgets::notes, "insert", "end", "hello"});
    tk::call({widgets::mainMenu, "invoke", "Undo"});
    EXPECT_EQ(text(), "");
    tk::call({widgets::mainMenu, "invoke", "Redo"});
    EXPECT_EQ(text(), "hello");
}

// ---- the real program ------------------------------------------------------

namespace {

// Returns xprop's printed line, property name included, so callers look for a fragment of the
// value instead of comparing the whole.
std::string xprop(const std::string &window, const std::string &property)
{
    return shell("xprop -id " + window + " " + property);
}

}  // namespace

TEST(StartupProgram, WindowMapsBorderlessWithoutTaskbarEntryAtARandomPlace)
{
    Program program;
    std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    std::string geometry = shell("xdotool getwindowgeometry " + window);
    std::smatch match;
    // The position and the size stand on different lines of xdotool's output, and a dot does not
    // match a line break in this regex syntax, hence [\s\S]* between them. The position groups
    // take no minus sign, so a window placed off the top or left edge fails here.
    ASSERT_TRUE(std::regex_search(geometry, match,
                                  std::regex(R"(Position: (\d+),(\d+)[\s\S]*Geometry: (\d+)x(\d+))")))
        << geometry;
    // The place is random, so only its bounds can be checked: x from 10 to 900 and y from 10 to
    // 500, both ends included. The size is exact.
    EXPECT_GE(std::stoi(match[1]), 10);
    EXPECT_LE(std::stoi(match[1]), 900);
    EXPECT_GE(std::stoi(match[2]), 10);
    EXPECT_LE(std::stoi(match[2]), 500);
    EXPECT_EQ(match[3], "310");
    EXPECT_EQ(match[4], "310");
    // The window manager sets these properties in its own time after the window is mapped, so they
    // are polled. Four zeros mean no border on any side.
    EXPECT_TRUE(waitUntil([&] {
        return xprop(window, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0") != std::string::npos;
    })) << xprop(window, "_NET_FRAME_EXTENTS");
    EXPECT_TRUE(waitUntil([&] {
        return xprop(window, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
    })) << xprop(window, "_NET_WM_STATE");
}

TEST(StartupProgram, TypingUndoRedoAndSelectAllReachTheNote)
{
    fs::path dir = copyProgramDirectory();
    fs::path note = dir / "notes" / "typed.scrvlt";
    std::ofstream(note) << "";
    Program program({note.string()}, {}, dir);
    std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    // The open message comes first; Return dismisses it.
    const std::string messageBox = "xdotool search --onlyvisible --name '^ $'";
    ASSERT_TRUE(waitUntil([&] { return !shell(messageBox).empty(); })) << program.errors();
    // The found window is handed along the xdotool chain, so Return goes to the message box once
    // it is active. Waiting for the box to vanish afterwards keeps the click and typing below from
    // landing on it.
    shell(messageBox + " windowactivate --sync key Return");
    ASSERT_TRUE(waitUntil([&] { return shell(messageBox).empty(); }));

    // Saving happens in another process, so the file is polled for up to 5 seconds. Matching the
    // tags on both sides makes the text exact: "hello note" does not pass if more text follows it,
    // and an empty text looks for three newlines between the tags.
    auto contentIs = [&](const std::string &text) {
        return waitUntil([&] {
            return readBytes(note).find("<content>\n" + text + "\n\n</content>") != std::string::npos;
        }, std::chrono::seconds(5));
    };
    shell("xdotool mousemove --window " + window + " 150 120 click 1");
    shell("xdotool type --delay 30 'hello note'");
    shell("xdotool key ctrl+s");
    EXPECT_TRUE(contentIs("hello note")) << readBytes(note) << program.errors();
    // A single Ctrl+Z is expected to remove the whole typed run, space included, and each change
    // is saved at once because the file is the only view this test has of the text.
    shell("xdotool key ctrl+z ctrl+s");
    EXPECT_TRUE(contentIs("")) << readBytes(note);
    shell("xdotool key ctrl+y ctrl+s");
    EXPECT_TRUE(contentIs("hello note")) << readBytes(note);
    // Ctrl+A selects the whole text, which typing then replaces.
    shell("xdotool key ctrl+a");
    shell("xdotool type --delay 30 'new'");
    shell("xdotool key ctrl+s");
    EXPECT_TRUE(contentIs("new")) << readBytes(note);
    EXPECT_TRUE(program.running());
    fs::remove_all(dir);
}

TEST(StartupProgram, CommandLine)
{
    {
        Program help({"--help"});
        EXPECT_EQ(help.wait(), 0);
        EXPECT_NE(help.output().find("Open a file"), std::string::npos) << help.output();
        EXPECT_NE(help.output().find("Name of the file to load"), std::string::npos);
    }
    // Two ways to be refused: an option that does not exist, and one file name too many.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"one.scrvlt", "two.scrvlt"}}) {
        Program refused(args);
        auto code = refused.wait();
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0) << args[0];
        EXPECT_NE(refused.errors().find("Usage"), std::string::npos) << refused.errors();
        // No window may belong to the refused process, so a bad command line is turned down
        // without leaving a note on the screen.
        EXPECT_TRUE(shell("xdotool search --pid " + std::to_string(refused.pid()) + " 2>/dev/null").empty());
    }
}

TEST(StartupProgram, FailuresEndStartUpWithOneLineNamingTheCause)
{
    fs::path dir = copyProgramDirectory();
    // The image is taken out of a copy of the program directory, so the other tests still find
    // theirs.
    fs::remove(dir / "res/images/iconsetx20/bold1.png");
    {
        Program missingImage({}, {}, dir);
        EXPECT_EQ(missingImage.wait(), 1);
        std::string errors = missingImage.errors();
        EXPECT_NE(errors.find("res/images/iconsetx20/bold1.png"), std::string::npos) << errors;
        // Exactly one newline means the cause is given as a single line, with no trace or second
        // message after it.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    fs::remove_all(dir);

    Program noDisplay({}, {"DISPLAY"});
    EXPECT_EQ(noDisplay.wait(), 1);
    EXPECT_NE(noDisplay.errors().find("display"), std::string::npos) << noDisplay.errors();
}

// Every command comes from a folder's table: a wrong number of words is
// refused in Tcl's own form before the command runs, and the program's own
// failures carry an error code naming the command.
TEST_F(StartupTest, CommandTablesCheckWordsAndTagErrors)
{
    // Runs the command under Tcl's catch, which returns 1 for an error and leaves the message and
    // the options dictionary in two global variables. It suits only commands that fail: after a
    // success the dictionary has no -errorcode, and "dict get" would itself raise an error.
    const auto outcome = [](std::initializer_list<tk::Obj> command) {
        const int code = static_cast<int>(tk::call({"catch", tk::Obj::list(command), "::message", "::options"}).toInt());
        return std::make_tuple(code, tk::call({"set", "::message"}).str(),
                               tk::call({"dict", "get", tk::call({"set", "::options"}), "-errorcode"}).str());
    };
    const struct {
        // An initializer_list does not own its words. They live as long as the array here because
        // they are written in its own initialiser; a case copied out to outlive the array would
        // point at dead storage.
        std::initializer_list<tk::Obj> command;
        std::string message;
        std::string errorCode;
    } cases[] = {
        {{"getPos", "1"}, "wrong # args: should be \"getPos pointerX pointerY\"", "TCL WRONGARGS"},
        {{"bolder", "a", "b"}, "wrong # args: should be \"bolder ?event?\"", "TCL WRONGARGS"},
        {{"openFile"}, "wrong # args: should be \"openFile path\"", "TCL WRONGARGS"},
        {{"accentpink", "x"}, "wrong # args: should be \"accentpink\"", "TCL WRONGARGS"},
        {{"openFile", ""}, "cannot open a note: no file name was given", "SCRIVLET openFile"},
    };
    // The first four cases fail on the word count: getPos gets one word of two, and bolder gets
    // two where at most one is allowed. The last has the right count, so openFile itself runs and
    // refuses the empty name, which is why its error code names the command.
    for (const auto &c : cases) {
        const auto [code, message, errorCode] = outcome(c.command);
        EXPECT_EQ(code, 1) << message;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(errorCode, c.errorCode) << message;
    }
    EXPECT_STREQ(noteWindow().theme().name, "yellow");  // the refused theme command did not run
}
