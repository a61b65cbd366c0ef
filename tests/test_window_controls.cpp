// The note window's own controls: hover images, dragging by the title bar,
// quitting with and without the question, a new note window, the notes
// folder and the help pages.
#include "app/buttons.hpp"
#include "app/cursor_blink.hpp"
#include "app/note_documents.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "app/window_controls.hpp"
#include "platform/process.hpp"
#include "note/note_window.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tk.h>

namespace fs = std::filesystem;

namespace {

// ---- hover images ---------------------------------------------------------

struct HoverPair {
    const char *button;
    // The handler fields hold Tcl command names. One test runs them directly and another compares
    // them with the script that bind reports, so a handler bound with extra arguments would no
    // longer match.
    const char *hoverHandler;
    const char *hoverImage;
    const char *normalHandler;
    const char *normalImage;
};

// The order of the rows matters. The pointer test treats two rows in sequence as neighbours on
// screen, so the title bar buttons stand first and the bottom bar buttons after them, and its last
// check names row 13, photoInsert, directly. A new button must go in at its place on the bar, and
// that index must follow.
const HoverPair hoverPairs[] = {
    {".window.titleBar.new", "hoverImageNew", "newButtonImageAfter", "NormalImageNew", "newButtonImage"},
    {".window.titleBar.save", "hoverImageSave", "saveButtonImageAfter", "NormalImageSave", "saveButtonImage"},
    {".window.titleBar.openlink", "hoverImageOpen", "linkButtonImageAfter", "NormalImageOpen", "linkButtonImage"},
    {".window.titleBar.menu", "hoverImageMenu", "menuButtonImageAfter", "NormalImageMenu", "menuButtonImage"},
    {".window.titleBar.close_button", "hoverImageClose", "closeButtonImageAfter", "NormalImageClose",
     "closeButtonImage"},
    {".window.bottom_bar.bold", "hoverImageBold", "boldButtonImageAfter", "NormalImageBold", "boldButtonImage"},
    {".window.bottom_bar.italic", "hoverImageItalic", "italicButtonImageAfter", "NormalImageItalic",
     "italicButtonImage"},
    {".window.bottom_bar.underline", "hoverImageUnder", "underButtonImageAfter", "NormalImageUnder",
     "underButtonImage"},
    {".window.bottom_bar.strikeThrough", "hoverImageStrike", "strikeButtonImageAfter", "NormalImageStrike",
     "strikeButtonImage"},
    {".window.bottom_bar.bullet", "hoverImageBullet", "bulletButtonImageAfter", "NormalImageBullet",
     "bulletButtonImage"},
    {".window.bottom_bar.code", "hoverImageCode", "codeButtonImageAfter", "NormalImageCode", "codeButtonImage"},
    {".window.bottom_bar.insertl", "hoverImageLink", "insertlButtonImageAfter", "NormalImageLink",
     "insertlButtonImage"},
    {".window.bottom_bar.colorText", "hoverImageTsize", "colorButtonImageAfter", "NormalImageTsize",
     "colorButtonImage"},
    {".window.bottom_bar.photoInsert", "hoverImagePhoto", "photoButtonImageAfter", "NormalImagePhoto",
     "photoButtonImage"},
};

using HoverTest = NoteWindowTest;

TEST_F(HoverTest, EveryHandlerSetsItsButtonsImage)
{
    // The handlers are called as commands with no pointer involved, so a failure here points at
    // the handler or its image and not at event delivery. The normal handler runs second and
    // thereby also shows that it undoes the hover image.
    for (const HoverPair &pair : hoverPairs) {
        tk::call({pair.hoverHandler});
        EXPECT_EQ(cget(pair.button, "-image"), pair.hoverImage) << pair.hoverHandler;
        tk::call({pair.normalHandler});
        EXPECT_EQ(cget(pair.button, "-image"), pair.normalImage) << pair.normalHandler;
    }
}

TEST_F(HoverTest, EveryButtonIsBoundToItsPair)
{
    for (const HoverPair &pair : hoverPairs) {
        // bind with a widget and an event but no script returns the script now bound, so nothing
        // is triggered here.
        EXPECT_EQ(tk::call({"bind", pair.button, "<Enter>"}).str(), pair.hoverHandler);
        EXPECT_EQ(tk::call({"bind", pair.button, "<Leave>"}).str(), pair.normalHandler);
    }
}

struct ScreenPoint {
    long long x, y;
};

ScreenPoint centreOf(const std::string &widget)
{
    // rootx and rooty count from the corner of the screen, which is also what xdotool mousemove
    // takes. A button at 200 that is 25 wide gives 200 + 12 = 212, since the division drops the
    // half.
    return {tk::call({"winfo", "rootx", widget}).toInt() + tk::call({"winfo", "width", widget}).toInt() / 2,
            tk::call({"winfo", "rooty", widget}).toInt() + tk::call({"winfo", "height", widget}).toInt() / 2};
}

void movePointer(ScreenPoint at)
{
    // This moves the real X pointer, so Enter and Leave reach the window by way of the X server
    // and arrive some time later. Callers have to wait for the effect.
    shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
}

bool showsImage(const char *button, const char *image)
{
    return tk::call({button, "cget", "-image"}).str() == image;
}

// Waits while the in-process window handles its events.
bool settles(const std::function<bool()> &condition)
{
    // The window lives in this same process, so merely sleeping between checks would leave its
    // events in the queue. Running update before each check lets the bindings fire.
    return waitUntil([&] {
        tk::evalConstant("update");
        return condition();
    });
}

TEST_F(HoverTest, PointerMovingOntoTheNeighbourSwapsBothImages)
{
    // Another window lying over the bars would receive the pointer in place of the buttons, so the
    // note window is raised and kept on top before any position is used.
    tk::call({"raise", widgets::window});
    tk::call({"wm", "attributes", widgets::window, "-topmost", 1});
    update();
    for (size_t i = 0; i + 1 < std::size(hoverPairs); ++i) {
        const HoverPair &first = hoverPairs[i];
        const HoverPair &second = hoverPairs[i + 1];
        // A pair is the rows i and i + 1, so the pair to leave out is the one whose second row is
        // the first of the bottom bar. With the five title bar rows of the table that is i = 4,
        // close_button with bold.
        if (i + 1 == titleBarButtonCount) continue;  // the bars are not neighbours
        SCOPED_TRACE(std::string(first.button) + " -> " + second.button);
        movePointer(centreOf(first.button));
        // The hover image has to be up before the pointer moves on. Otherwise the normal image
        // seen afterwards could simply be the one that was there from the start, which is why this
        // is an ASSERT.
        ASSERT_TRUE(settles([&] { return showsImage(first.button, first.hoverImage); }));
        movePointer(centreOf(second.button));
        // Both images are checked in one condition because the Leave of the first button and the
        // Enter of the second are separate events, and a look between them would see just one of
        // the swaps.
        EXPECT_TRUE(settles([&] {
            return showsImage(first.button, first.normalImage) && showsImage(second.button, second.hoverImage);
        }));
    }
    // The last button has no neighbour to move on to, so the pointer goes to the corner of the
    // screen to make it leave.
    movePointer({0, 0});
    EXPECT_TRUE(settles([] { return showsImage(hoverPairs[13].button, hoverPairs[13].normalImage); }));
}

// ---- where things are in the note window ----------------------------------

// Offsets from the note window's top-left corner, measured on a note window
// built in-process; the real program lays its window out the same way.
struct NoteLayout {
    ScreenPoint titleBarFree;  // the title bar's own background
    ScreenPoint newButton;
    ScreenPoint textArea;
};

const NoteLayout &noteLayout()
{
    // The static is filled on the first call by building and measuring a note window; later calls
    // return the stored offsets without building another one.
    static const NoteLayout layout = [] {
        NoteLayout result{};
        measureNoteWindow([&] {
            auto coordinate = [](const char *what, const std::string &widget) {
                return tk::call({"winfo", what, widget}).toInt();
            };
            const long long windowX = coordinate("rootx", widgets::window);
            const long long windowY = coordinate("rooty", widgets::window);
            // Screen positions become offsets from the window's corner, which stay valid wherever
            // the real program places its window. A point at 530 in a window at 500 becomes 30.
            auto relative = [&](ScreenPoint p) { return ScreenPoint{p.x - windowX, p.y - windowY}; };
            // Between the menu button and the close button nothing covers the bar.
            const long long menuRight = coordinate("rootx", widgets::menu) + coordinate("width", widgets::menu);
            // The free spot lies halfway between the right edge of the menu button and the left
            // edge of the close button: with edges at 100 and 300 it is x = 200.
            const long long closeLeft = coordinate("rootx", widgets::closeButton);
            result = NoteLayout{
                relative({(menuRight + closeLeft) / 2,
                          coordinate("rooty", widgets::titleBar) + coordinate("height", widgets::titleBar) / 2}),
                relative(centreOf(widgets::newButton)),
                relative(centreOf(widgets::notes)),
            };
        });
        return result;
    }();
    return layout;
}

ScreenPoint windowPosition(const std::string &id)
{
    // xdotool prints a line such as "Position: 120,80 (screen: 0)". The label with its blank is 10
    // characters long, so parsing starts at the first digit or minus sign and reads 120, the comma
    // and 80.
    std::string geometry = shell("xdotool getwindowgeometry " + id);
    auto at = geometry.find("Position: ");
    // If the window cannot be found, the result is a place that no test expects, so a waiting
    // comparison goes on polling and its failure message shows the odd value.
    if (at == std::string::npos) return {-100000, -100000};
    std::stringstream in(geometry.substr(at + 10));
    ScreenPoint p{};
    char comma;
    in >> p.x >> comma >> p.y;
    return p;
}

bool operator==(ScreenPoint a, ScreenPoint b) { return a.x == b.x && a.y == b.y; }

// GoogleTest uses this to print the actual position when an expectation streams it.
std::ostream &operator<<(std::ostream &out, ScreenPoint p) { return out << "(" << p.x << ", " << p.y << ")"; }

ScreenPoint inWindow(const std::string &id, ScreenPoint offset)
{
    // The position is asked for anew on each call, so an offset still hits the right spot after an
    // earlier drag has moved the window.
    ScreenPoint origin = windowPosition(id);
    return {origin.x + offset.x, origin.y + offset.y};
}

// Presses button 1 at `from`, moves in steps by (dx, dy) and releases.
void drag(ScreenPoint from, long long dx, long long dy)
{
    movePointer(from);
    shell("xdotool mousedown 1");
    // Moving in four steps gives the window several motion events, as a hand would. Multiplying
    // before dividing makes the last step exact: for dx = -30 the steps are -7, -15, -22 and -30.
    for (int step = 1; step <= 4; ++step)
        movePointer({from.x + dx * step / 4, from.y + dy * step / 4});
    shell("xdotool mouseup 1");
}

// ---- dragging the real program ----------------------------------------------

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Measuring comes first, so the in-process window is built before the program's own window
        // is looked up and brought to the front, and not in the middle of a test.
        noteLayout();
        id_ = program_.window();
        // A fatal failure in SetUp keeps the test body from running, so no test sends clicks or
        // keys without a window to receive them.
        ASSERT_FALSE(id_.empty());
        // xdotool types into whichever window has the focus. With --sync the call returns after
        // the window has become active, so keys sent next do not go astray.
        shell("xdotool windowactivate --sync " + id_ + " 2>/dev/null");
    }

    Program program_;
    std::string id_;
};

using DragTest = RealWindowTest;

TEST_F(DragTest, TitleBarDragMovesTheWindowByThePointersTravel)
{
    const ScreenPoint start = windowPosition(id_);
    drag(inWindow(id_, noteLayout().titleBarFree), 100, 50);
    const ScreenPoint expected{start.x + 100, start.y + 50};
    // The drag is handled in another process, so the position is polled until it fits instead of
    // being read once.
    EXPECT_TRUE(waitUntil([&] { return windowPosition(id_) == expected; })) << windowPosition(id_);

    // A second drag starts from the offsets of its own press.
    drag(inWindow(id_, noteLayout().titleBarFree), -30, 20);
    // The second target builds on the first: from a start at (200, 100) the window goes to (300,
    // 150) and then to (270, 170). Offsets left over from the first press would miss it.
    const ScreenPoint second{expected.x - 30, expected.y + 20};
    EXPECT_TRUE(waitUntil([&] { return windowPosition(id_) == second; })) << windowPosition(id_);

    // Nothing keeps the window on the screen.
    drag(inWindow(id_, noteLayout().titleBarFree), -(second.x + 40), 0);
    // The travel is chosen to end at x = -40 from any start. With second.x at 270 the drag is
    // -310, and 270 - 310 = -40.
    const ScreenPoint offScreen{-40, second.y};
    EXPECT_TRUE(waitUntil([&] { return windowPosition(id_) == offScreen; })) << windowPosition(id_);
}

TEST_F(DragTest, APressOnATitleBarButtonMovesNothing)
{
    const ScreenPoint start = windowPosition(id_);
    // Released away from the button, so the button does not run either.
    drag(inWindow(id_, noteLayout().newButton), 100, 50);
    // Once a later drag has been handled, the earlier one has been too.
    drag(inWindow(id_, noteLayout().titleBarFree), 10, 10);
    // Just the 10 by 10 of the second drag may show. Had the press on the button moved the window
    // too, the result would be 110 and 60 beyond the start.
    const ScreenPoint expected{start.x + 10, start.y + 10};
    EXPECT_TRUE(waitUntil([&] { return windowPosition(id_) == expected; })) << windowPosition(id_);
    // One visible note window means that the button's command did not run, as it would have opened
    // a second one.
    EXPECT_EQ(shell("xdotool search --onlyvisible --name '^Scrivlet$' | wc -l"), "1");
}

// ---- quitting, in-process with the question answered by the test -----------

// Stands in for the toolkit's message box and for the save-as command.
// ---- a note left alone ---------------------------------------------------

// Once the cursor has blinked its while after the last key, an untouched
// note has no timer left at all; the next key makes it blink again.
TEST_F(NoteWindowTest, ANoteLeftAloneWaitsForNothingAndAKeyWakesTheCursor)
{
    // The off time in use is remembered so that the end of the test can tell that the same
    // blinking has returned. An off time of 0 is how Tk keeps the cursor lit steadily.
    const std::string blinking = cget(widgets::notes, "-insertofftime");
    ASSERT_NE(blinking, "0");
    startAutosave(noteWindow());
    tk::call({"cursorAwake"});
    // The extra 300 milliseconds let the blink timer run out before the test looks.
    const long long waited = cursorBlinkTime.count() + 300;
    // The test's own timer ends the vwait below, which handles events meanwhile. It has fired by
    // the time the timers are listed, so it does not appear in that list.
    tk::call({"after", waited, tk::Obj::list({"set", "::waited", 1})});
    tk::evalConstant("vwait ::waited");
    EXPECT_EQ(cget(widgets::notes, "-insertofftime"), "0");
    // The autosave was started above, so an empty list shows that it, too, leaves no timer behind
    // in an untouched note.
    EXPECT_EQ(strings(tk::call({"after", "info"})), std::vector<std::string>{});

    // Shift puts no character into the text, so the press alone has to wake the cursor.
    tk::call({"event", "generate", widgets::notes, "<KeyPress>", "-keysym", "Shift_L"});
    EXPECT_EQ(cget(widgets::notes, "-insertofftime"), blinking);
    EXPECT_EQ(strings(tk::call({"after", "info"})).size(), 1u);
}

class QuitTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        NoteWindowTest::SetUp();
        tk::defineCommands({{"tk_messageBox", [this](const std::vector<tk::Obj> &args) {
            questions_.push_back(strings(tk::Obj::list(args)));
            // A question for which the test has prepared no answer becomes a Tcl error, where a
            // real box would wait for a click.
            if (answers_.empty()) throw tk::TclError("unexpected question");
            std::string answer = answers_.front();
            answers_.erase(answers_.begin());
            return tk::Obj(answer);
        }, 0, tk::anyCount}});
        tk::defineCommands({{"saveNoteAs", [this](const std::vector<tk::Obj> &) {
            ++saveAsRuns_;
            if (saveAsBinds_) {
                noteWindow().bind({(dir_->path() / "notes" / "kept.scrvlt").string(), "", std::nullopt});
            }
            return tk::Obj();
        }, 0, tk::anyCount}});
        tk::defineCommands({{"saveNote", [this](const std::vector<tk::Obj> &) {
            ++saveRuns_;
            return tk::Obj();
        }, 0, tk::anyCount}});
    }

    // Tk_MainWindow returns null once the main window has been destroyed, while the interpreter
    // itself is still there. That makes quitting visible without ending the test process.
    static bool quit() { return Tk_MainWindow(tk::interp()) == nullptr; }
    static void windowdestroy() { tk::call({"windowdestroy"}); }

    // One entry for each box shown, holding its option names and values in the order they were
    // passed.
    std::vector<std::vector<std::string>> questions_;
    // Answers still to be given, the next one first. Tests fill this before they call
    // windowdestroy.
    std::vector<std::string> answers_;
    int saveAsRuns_ = 0;
    int saveRuns_ = 0;
    bool saveAsBinds_ = false;
};

TEST_F(QuitTest, TheQuestionIsTheWarningWithDefaultNo)
{
    const std::string message =
        "Do you want to save this note" + std::string(45, ' ') + "before you leave?" + std::string(3, ' ');
    // The lengths add up as 29 + 45 + 17 + 3 = 94. Checking this first catches a slip in the
    // test's own spacing before the program's text is compared with it.
    ASSERT_EQ(message.size(), 94u);
    EXPECT_EQ(saveQuestion, message);

    // The note needs some visible text, because a blank one quits without asking.
    setText("a thought");
    answers_ = {"cancel"};
    windowdestroy();
    ASSERT_EQ(questions_.size(), 1u);
    const auto &words = questions_[0];
    ASSERT_EQ(words.size() % 2, 0u);
    // The words come as pairs of option and value. Putting them into a map makes the comparison
    // independent of the order in which the options were passed.
    std::map<std::string, std::string> options;
    for (size_t i = 0; i < words.size(); i += 2) options[words[i]] = words[i + 1];
    EXPECT_EQ(options, (std::map<std::string, std::string>{{"-type", "yesnocancel"},
                                                           {"-icon", "warning"},
                                                           {"-default", "no"},
                                                           {"-title", "Confirmation"},
                                                           {"-message", message},
                                                           {"-parent", ".window"}}));
}

struct BlankCase {
    const char *name;
    std::string text;
    int pictures;
};

class BlankNoteQuitTest : public QuitTest, public testing::WithParamInterface<BlankCase> {};

TEST_P(BlankNoteQuitTest, QuitsWithoutAQuestion)
{
    setText(GetParam().text);
    // Pictures take up a place in the text widget but are not text, so a note holding nothing else
    // counts as blank. The button image serves because it is already loaded.
    for (int i = 0; i < GetParam().pictures; ++i)
        tk::call({widgets::notes, "image", "create", "end", "-image", "boldButtonImage"});
    windowdestroy();
    EXPECT_TRUE(quit());
    EXPECT_TRUE(questions_.empty());
}

// The name field becomes the end of the test's name, where GoogleTest accepts letters, digits and
// underscores, so new cases must be named without blanks.
INSTANTIATE_TEST_SUITE_P(Notes, BlankNoteQuitTest,
                         testing::Values(BlankCase{"empty", "", 0},
                                         BlankCase{"spaces_and_line_ends", "  \n\t\n", 0},
                                         BlankCase{"unicode_white_space",
                                                   "\u00a0\u2003\u3000\u2028\u205f\u0085\v\f\r", 0},
                                         BlankCase{"pictures_only", "", 2},
                                         BlankCase{"pictures_and_spaces", " \n ", 3}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuitTest, ABoundNoteIsSavedOnceMoreOnQuitting)
{
    const fs::path file = dir_->path() / "notes" / "bound.scrvlt";
    noteWindow().bind({file.string(), "", std::nullopt});
    setText("changed since the last autosave");
    windowdestroy();
    EXPECT_TRUE(quit());
    EXPECT_TRUE(questions_.empty());
    // The last save writes the file without going through the saveNote or saveNoteAs commands, so
    // both counters stay at zero.
    EXPECT_EQ(saveRuns_ + saveAsRuns_, 0);
    EXPECT_TRUE(readBytes(file).starts_with("<content>\nchanged since the last autosave\n\n</content>\n\n<style>\n"))
        << readBytes(file);
    // Together with the check of the beginning, this shows that the file was written through to
    // its closing tag.
    EXPECT_TRUE(readBytes(file).ends_with("</colortheme>"));
}

// The end of the session can arrive after the note was closed and before
// the process has ended: it finds nothing to keep and reports nothing.
TEST_F(QuitTest, ASessionEndAfterTheNoteClosedKeepsAndSaysNothing)
{
    setText("thrown away on purpose");
    answers_ = {"no"};
    windowdestroy();
    // The session commands below must meet a note that is already closed, so the test stops here
    // if the window is still there.
    ASSERT_TRUE(quit());
    testing::internal::CaptureStderr();
    for (const char *request : {"sessionSave", "sessionEnd"}) {
        SCOPED_TRACE(request);
        tk::Obj answer;
        EXPECT_NO_THROW(answer = tk::call({request}));
        // sessionSave still has to answer 1 with the window gone; sessionEnd is held just to
        // raising no error.
        if (std::string(request) == "sessionSave") EXPECT_EQ(answer.str(), "1");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The discarded text must not turn up as a file either, as a rescue would have left one.
    EXPECT_TRUE(fs::is_empty(dir_->path() / "notes"));
}

// A note whose last save failed is never thrown away: quitting rescues it
// into the notes folder and says where it went.
TEST_F(QuitTest, AFailedLastSaveRescuesTheNoteAndSaysWhere)
{
    // The parent folder does not exist, so the write fails for any user, root included.
    const fs::path file = dir_->path() / "no such folder" / "bound.scrvlt";
    noteWindow().bind({file.string(), "", std::nullopt});
    setText("cannot be written there");
    answers_ = {"ok"};
    testing::internal::CaptureStderr();
    windowdestroy();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quit());
    EXPECT_TRUE(errors.starts_with("scrivlet: cannot write " + file.string())) << errors;
    ASSERT_EQ(questions_.size(), 1u);
    // Printing the whole list of words as one string lets the checks search for parts of the
    // message without knowing at which place the option stands.
    const std::string shown = testing::PrintToString(questions_[0]);
    EXPECT_NE(shown.find("error"), std::string::npos) << shown;
    EXPECT_NE(shown.find("cannot save note " + file.string()), std::string::npos) << shown;
    EXPECT_NE(shown.find("rescued as"), std::string::npos) << shown;
    std::vector<fs::path> rescued;
    for (const auto &entry : fs::directory_iterator(dir_->path() / "notes")) rescued.push_back(entry.path());
    // Exactly one file may be there: none would mean a lost note, and two would mean that the
    // rescue ran twice.
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_TRUE(rescued[0].filename().string().starts_with("rescued ")) << rescued[0];
    EXPECT_NE(readBytes(rescued[0]).find("cannot be written there"), std::string::npos);
}

// Root writes into read-only folders, so every place a rescue could go is
// made impossible instead: the notes folder is a file, and the data and
// home folders lie under a file.
TEST_F(QuitTest, WhenNothingTakesTheNoteTheWindowStaysOpenAndSaysSo)
{
    const fs::path file = dir_->path() / "no such folder" / "bound.scrvlt";
    fs::remove_all(dir_->path() / "notes");
    writeBytes(dir_->path() / "notes", "a file where the notes folder was");
    writeBytes(dir_->path() / "blocker", "");
    // The environment belongs to the whole test process, so the old values are kept as copies. The
    // pointers from getenv need not survive the setenv calls that follow.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const std::string savedDataHome = dataHome ? dataHome : "";
    setenv("HOME", (dir_->path() / "blocker" / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_->path() / "blocker" / "data").c_str(), 1);
    noteWindow().bind({file.string(), "", std::nullopt});
    setText("nowhere to go");
    answers_ = {"ok"};
    testing::internal::CaptureStderr();
    windowdestroy();
    const std::string errors = testing::internal::GetCapturedStderr();
    // The variables are put back before the first check, since a failing ASSERT returns at once
    // and would leave later tests with homes that cannot exist.
    setenv("HOME", home.c_str(), 1);
    if (dataHome) setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(quit());
    EXPECT_EQ(text(), "nowhere to go");
    // The note's own text has to appear on standard error, which is the last place left where it
    // can be kept.
    EXPECT_NE(errors.find("nowhere to go"), std::string::npos) << errors;
    ASSERT_FALSE(questions_.empty());
    const std::string shown = testing::PrintToString(questions_.back());
    EXPECT_NE(shown.find("the window stays open"), std::string::npos) << shown;
}

struct AnswerCase {
    const char *name;
    std::string text;
    std::string answer;
    // False for cancel and also for yes: after yes the window stays open, whatever became of the
    // save.
    bool quits;
    int saveAsRuns;
};

class AnsweredQuitTest : public QuitTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnsweredQuitTest, AsksAndActsOnTheAnswer)
{
    const AnswerCase &c = GetParam();
    setText(c.text);
    answers_ = {c.answer};
    windowdestroy();
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_EQ(quit(), c.quits);
    EXPECT_EQ(saveAsRuns_, c.saveAsRuns);
    EXPECT_EQ(saveRuns_, 0);
    if (!c.quits) {
        EXPECT_EQ(text(), c.text);
        EXPECT_FALSE(noteWindow().path());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnsweredQuitTest,
    testing::Values(AnswerCase{"no_quits_without_saving", "hello", "no", true, 0},
                    AnswerCase{"cancel_stays", "hello", "cancel", false, 0},
                    AnswerCase{"yes_runs_save_as_and_stays", "hello", "yes", false, 1},
                    AnswerCase{"text_among_white_space", "\n\n   x  \n", "no", true, 0},
                    AnswerCase{"zero_width_space_is_not_white_space", "\u200b", "no", true, 0},
                    AnswerCase{"character_beyond_the_bmp", "\U0001F600", "cancel", false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(QuitTest, YesWithACancelledSaveAsksAgainNextTime)
{
    setText("hello");
    // The first answer leads to a save-as that binds nothing, so the second attempt finds the note
    // as unsaved as before and has to ask again. Two answers for two questions.
    answers_ = {"yes", "no"};
    windowdestroy();
    EXPECT_FALSE(quit());
    EXPECT_FALSE(noteWindow().path());
    windowdestroy();
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_EQ(saveAsRuns_, 1);
    EXPECT_TRUE(quit());
}

TEST_F(QuitTest, YesWithACompletedSaveQuitsWithoutAQuestionNextTime)
{
    setText("hello");
    // Now the save-as gives the note a file. The second windowdestroy can then save by itself, and
    // as no answer is left, a further question would raise an error.
    saveAsBinds_ = true;
    answers_ = {"yes"};
    windowdestroy();
    EXPECT_FALSE(quit());
    windowdestroy();
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(quit());
}

TEST_F(QuitTest, IsBlankTextFollowsUnicodeWhiteSpace)
{
    // The string with the single zero byte is built with an explicit length, because as a plain
    // literal it would end at that byte and be the same as the empty case.
    const struct {
        std::string text;
        bool blank;
    } cases[] = {
        {"", true},
        {" \t\n\v\f\r", true},
        {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", true},
        {"a", false},
        {"  .  ", false},
        {"\u200b", false},          // zero-width space: a format character
        {"\ufeff", false},
        {"\u001c", false},          // information separators are not white space
        {std::string("\0", 1), false},
    };
    // PrintToString writes control characters as escapes, so a failing case can be told from the
    // others in the output.
    for (const auto &c : cases) EXPECT_EQ(isBlankText(c.text), c.blank) << testing::PrintToString(c.text);
}

// ---- quitting the real program ----------------------------------------------

using RealQuitTest = RealWindowTest;

std::string questionBox()
{
    std::string id;
    // The box belongs to another process and appears some time after the key. If it does not come
    // before the wait runs out, the result is empty and the callers stop with an ASSERT.
    waitUntil([&] {
        id = shell("xdotool search --onlyvisible --name '^Confirmation$' 2>/dev/null | head -n1");
        return !id.empty();
    });
    return id;
}

void typeIntoNote(const std::string &id, const std::string &text)
{
    // The click gives the text area the focus before any key is sent. With an empty text this is
    // the entire effect, which one test uses to focus a new window.
    movePointer(inWindow(id, noteLayout().textArea));
    shell("xdotool click 1");
    if (!text.empty()) shell("xdotool type --delay 30 " + shellQuote(text));
}

TEST_F(RealQuitTest, EnterAtTheQuestionAnswersNo)
{
    typeIntoNote(id_, "keep me?");
    shell("xdotool key ctrl+q");
    const std::string box = questionBox();
    ASSERT_FALSE(box.empty());
    // The box must have the focus, or Return would go to the note and add a line there.
    shell("xdotool windowactivate --sync " + box + " 2>/dev/null");
    shell("xdotool key Return");
    // An exit status of 0 shows that the program ended in the ordinary way and not by a signal.
    EXPECT_EQ(program_.wait(), 0);
}

TEST_F(RealQuitTest, EscapeCancelsAndTheNextQuitAsksAgain)
{
    typeIntoNote(id_, "keep me");
    shell("xdotool key ctrl+q");
    std::string box = questionBox();
    ASSERT_FALSE(box.empty());
    shell("xdotool windowactivate --sync " + box + " 2>/dev/null");
    shell("xdotool key Escape");
    // The first box must be gone before the next ctrl+q. Otherwise questionBox could find the old
    // one and take it for the new question.
    EXPECT_TRUE(waitUntil([] {
        return shell("xdotool search --onlyvisible --name '^Confirmation$' 2>/dev/null").empty();
    }));
    EXPECT_TRUE(program_.running());

    typeIntoNote(id_, "!");
    shell("xdotool key ctrl+q");
    box = questionBox();
    ASSERT_FALSE(box.empty());
    shell("xdotool windowactivate --sync " + box + " 2>/dev/null");
    shell("xdotool key Return");
    EXPECT_EQ(program_.wait(), 0);
}

// Three blanks are typed and not nothing, so the rule for white space is tried with real key
// presses. A question would hold the program open and fail the wait.
TEST_F(RealQuitTest, ABlankNoteQuitsAtCtrlQ)
{
    typeIntoNote(id_, "   ");
    shell("xdotool key ctrl+q");
    EXPECT_EQ(program_.wait(), 0);
}

// ---- a new note window --------------------------------------------------------

pid_t parentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The stat line reads like "812 (some name) S 640 ...". The name may itself hold blanks and
    // brackets, so the last closing bracket marks its end. Two characters further on stands the
    // state S, followed by the parent, 640.
    auto close = stat.rfind(')');
    // A process that has ended since its folder was listed gives an empty string, and -1 matches
    // no parent that is being looked for.
    if (close == std::string::npos) return -1;
    std::stringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// Processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // /proc also holds entries such as "meminfo"; those with anything but digits in the name
        // are no processes, and stoi could not read them.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (parentOf(pid) == parent) children.push_back(pid);
    }
    return children;
}

std::vector<std::string> noteWindows()
{
    std::stringstream ids(shell("xdotool search --onlyvisible --name '^Scrivlet$' 2>/dev/null"));
    std::vector<std::string> windows;
    std::string id;
    while (ids >> id) windows.push_back(id);
    return windows;
}

std::string pixelColour(const std::string &id, ScreenPoint at)
{
    // A single pixel is cut from a picture of the window and printed as text. The offset is
    // counted from the window's own corner, so values from noteLayout fit directly.
    std::string text = shell("import -window " + id + " -crop 1x1+" + std::to_string(at.x) + "+" +
                             std::to_string(at.y) + " -depth 8 txt:- 2>/dev/null");
    // "0,0: (230,185,5)  #E6B905  srgb(230,185,5)"
    auto hash = text.find("  #");
    // The two blanks before the colour are skipped and seven characters are taken, giving
    // "#E6B905". If no picture could be made, the result is empty and compares unequal to any
    // colour.
    return hash == std::string::npos ? "" : text.substr(hash + 2, 7);
}

// Clicks "new" and returns the process and the window of the note window
// that it started.
std::pair<pid_t, std::string> clickNew(Program &program, const std::string &id)
{
    // The windows from before the click are noted, so that the new one can be told apart although
    // it has the same title.
    const std::vector<std::string> before = noteWindows();
    movePointer(inWindow(id, noteLayout().newButton));
    shell("xdotool click 1");
    std::pair<pid_t, std::string> started{-1, ""};
    // Both must hold at the same look: a window that was not there before and exactly one child
    // process. With two children it would be unclear which of them owns the window. If that does
    // not happen in time, the pid stays -1.
    waitUntil([&] {
        const std::vector<pid_t> children = childrenOf(program.pid());
        for (const std::string &window : noteWindows())
            if (std::find(before.begin(), before.end(), window) == before.end() && children.size() == 1)
                started = {children.front(), window};
        return started.first > 0;
    });
    return started;
}

// A child that has ended but has not been waited for keeps its folder under /proc, so this turns
// true once the parent has collected it as well.
bool processGone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

using NewWindowTest = RealWindowTest;

TEST_F(NewWindowTest, NewStartsAnIndependentNoteWindowAndReapsIt)
{
    auto [child, window] = clickNew(program_, id_);
    ASSERT_GT(child, 0);
    // The exe and cwd links under /proc show which file the child really runs and from which
    // folder, whatever name it was started by.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child) + "/exe"), program_.directory() / "scrivlet");
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child) + "/cwd"), program_.directory());

    const ScreenPoint place = windowPosition(window);
    EXPECT_GE(place.x, 10);
    EXPECT_LE(place.x, 900);
    EXPECT_GE(place.y, 10);
    EXPECT_LE(place.y, 500);
    shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
    // The bar is polled because the window can be visible before it has been drawn.
    EXPECT_TRUE(waitUntil([&] { return pixelColour(window, noteLayout().titleBarFree) == "#E6B905"; }))
        << pixelColour(window, noteLayout().titleBarFree);

    // The new window lives on its own: it quits without touching the first.
    typeIntoNote(window, "");
    shell("xdotool key ctrl+q");
    EXPECT_TRUE(waitUntil([&] { return processGone(child); })) << "a zombie was left";
    EXPECT_TRUE(program_.running());
}

TEST(NewWindowFallbackTest, WithoutTheExecutableBesideItTheRunningOneStarts)
{
    noteLayout();
    // A development set-up: the executable under another name in a
    // folder of its own, reached through a link.
    const fs::path dir = copyProgramDirectory();
    fs::create_directories(dir / "dev");
    fs::rename(dir / "scrivlet", dir / "dev" / "scrivlet-dev");
    // The program is now started through the link, while the file that really runs lies in dev,
    // where no file is called scrivlet. The child must therefore be started from the running file,
    // scrivlet-dev.
    fs::create_symlink(dir / "dev" / "scrivlet-dev", dir / "scrivlet");
    {
        // The inner block ends the life of this Program before its folder is removed below.
        Program program({}, {}, dir);
        const std::string id = program.window();
        ASSERT_FALSE(id.empty());
        auto [child, window] = clickNew(program, id);
        ASSERT_GT(child, 0);
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child) + "/exe"), dir / "dev" / "scrivlet-dev");
        // The new note window is a process of its own and would outlive the test. Ending it by a
        // signal also shows that the first window collects a child that did not quit by itself.
        kill(child, SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return processGone(child); })) << "a zombie was left";
    }
    fs::remove_all(dir);
}

// ---- the notes folder and the help pages ------------------------------------

// Puts recording stand-ins for xdg-open and the browser first on PATH.
class FakeDesktopTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        NoteWindowTest::SetUp();
        bin_ = dir_->path() / "fake-bin";
        log_ = dir_->path() / "started.log";
        fs::create_directories(bin_);
        for (const char *name : {"xdg-open", "browser"}) {
            const fs::path script = bin_ / name;
            std::ofstream(script) << "#!/bin/sh\necho \"$$ " << name << " $*\" >> " << shellQuote(log_.string())
                                  << "\n";
            // Without the execute permission the search along PATH would pass over the scripts and
            // could start the real programs.
            fs::permissions(script, fs::perms::owner_all);
        }
        const char *path = std::getenv("PATH");
        const char *browser = std::getenv("BROWSER");
        oldPath_ = path ? path : "";
        // An unset BROWSER is kept apart from an empty one, so that TearDown can unset it again.
        oldBrowser_ = browser ? std::optional<std::string>(browser) : std::nullopt;
        setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
        setenv("BROWSER", (bin_ / "browser").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath_.c_str(), 1);
        if (oldBrowser_) setenv("BROWSER", oldBrowser_->c_str(), 1);
        else unsetenv("BROWSER");
        NoteWindowTest::TearDown();
    }

    // What the stand-ins were started with, in the order they started.
    std::vector<std::string> started(size_t count)
    {
        std::vector<std::pair<long, std::string>> lines;
        settles([&] {
            // The log is read from the start at each look, so the lines of the look before must go
            // first or they would be counted twice.
            lines.clear();
            std::ifstream in(log_);
            long pid;
            std::string rest;
            while (in >> pid && std::getline(in, rest)) lines.emplace_back(pid, rest.substr(1));
            return lines.size() >= count;
        });
        // Two scripts running at once may write in either order. The process number comes first in
        // the pair, so sorting puts the lines in the order in which the shells were started.
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> result;
        for (auto &line : lines) result.push_back(line.second);
        return result;
    }

    fs::path bin_, log_;
    std::string oldPath_;
    std::optional<std::string> oldBrowser_;
};

TEST_F(FakeDesktopTest, NotesListOpensTheNotesFolderInUse)
{
    tk::call({"openNotesList"});
    EXPECT_EQ(started(1), (std::vector<std::string>{"xdg-open " + (dir_->path() / "notes").string()}));
}

TEST_F(FakeDesktopTest, HelpOpensTheHelpPageThenAnyHomePage)
{
    tk::call({"openReadme"});
    // The expected list comes from helpAddresses itself, so this test fits a build with a home
    // page and one without. What that function returns is checked separately below.
    std::vector<std::string> expected;
    for (const std::string &address : helpAddresses(dir_->path() / "help.html", SCRIVLET_HOME_PAGE))
        expected.push_back("browser " + address);
    EXPECT_EQ(started(expected.size()), expected);
    // Nothing more follows the help page when no home page is set.
    EXPECT_FALSE(waitUntil([&] { return started(0).size() > expected.size(); }, std::chrono::seconds(1)));
}

TEST(HelpAddressesTest, AnEmptyHomePageOpensNothing)
{
    const fs::path help = "/opt/scrivlet/share/scrivlet/help.html";
    EXPECT_EQ(helpAddresses(help, ""), (std::vector<std::string>{"file:///opt/scrivlet/share/scrivlet/help.html"}));
    EXPECT_EQ(helpAddresses(help, "https://scrivlet.example/"),
              (std::vector<std::string>{"file:///opt/scrivlet/share/scrivlet/help.html", "https://scrivlet.example/"}));
}

TEST(FileAddressTest, PercentEncodesWhatAPathMayHold)
{
    const struct {
        const char *path;
        const char *address;
    } cases[] = {
        {"/opt/Scrivlet/README.md", "file:///opt/Scrivlet/README.md"},
        {"/tmp/my notes/README.md", "file:///tmp/my%20notes/README.md"},
        {"/tmp/100%/a#b?c.md", "file:///tmp/100%25/a%23b%3Fc.md"},
        {"/home/zo\u00eb/README.md", "file:///home/zo%C3%AB/README.md"},
        {"/srv/a:b/~x_y-z.md", "file:///srv/a%3Ab/~x_y-z.md"},
    };
    for (const auto &c : cases) EXPECT_EQ(fileAddress(c.path), c.address) << c.path;
}

}  // namespace
