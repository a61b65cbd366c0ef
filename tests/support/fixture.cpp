/*
 * Gives each test its own program folder, interpreter and note window, and small helpers that
 * drive the text area through Tk commands. SetUp makes the folder before the window, so that the
 * window is built against the scratch paths; TearDown goes the other way. The helpers act on the
 * current interpreter, so they need a built window.
 */
#include "tests/support/fixture.hpp"

#include "app/program_directory.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"

#include <tk.h>

#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchProgramDir::ScratchProgramDir()
{
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("scrivlet-test-" + std::to_string(seed()));
    fs::create_directories(path_ / "res" / "cache_images_");
    fs::create_directories(path_ / "notes");
    // The recursive copy does not create missing parents; "res" exists already because the cache
    // folder was made inside it.
    fs::copy(fs::path(SCRIVLET_PROGRAM_DIR) / "res" / "images", path_ / "res" / "images",
             fs::copy_options::recursive);
    // The window works there, wherever the test runs.
    useProgramFolders(path_, path_);
}

ScratchProgramDir::~ScratchProgramDir()
{
    // With an error_code a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

// Not owned; cleared by TearDown.
NoteWindow *builtWindow = nullptr;

}  // namespace

NoteWindow &buildTestWindow(const char *argv0)
{
    NoteWindow &window = createInterpreter(argv0);
    builtWindow = &window;
    StartupOptions options;
    options.armTimers = false;
    buildNoteWindow(window, options);
    return window;
}

NoteWindow &noteWindow()
{
    // The interpreter is checked as well, since measureNoteWindow deletes it without clearing this
    // pointer.
    if (!builtWindow || !tk::interp()) throw std::logic_error("no note window was built for this test");
    return *builtWindow;
}

void NoteWindowTest::SetUp()
{
    dir_ = std::make_unique<ScratchProgramDir>();
    buildTestWindow();
    // Message boxes are collected in ::messages, never shown: a test that
    // meets one must not wait for a click.
    tk::evalConstant("set ::messages {}; proc tk_messageBox args {lappend ::messages $args; return ok}");
}

void NoteWindowTest::TearDown()
{
    Tcl_Interp *interp = tk::interp();
    // A test may have removed the interpreter itself.
    if (interp) {
        Tcl_DeleteInterp(interp);
        tk::setInterp(nullptr);
    }
    builtWindow = nullptr;
    dir_.reset();
}

std::vector<std::string> strings(const tk::Obj &list)
{
    std::vector<std::string> result;
    for (const tk::Obj &item : list.elements()) result.push_back(item.str());
    return result;
}

std::string NoteWindowTest::text(const char *from, const char *to)
{
    return tk::call({widgets::notes, "get", from, to}).str();
}

void NoteWindowTest::setText(const std::string &text)
{
    // Tk keeps a final newline even after this, which text leaves out by default: setting "ab"
    // reads back as "ab".
    tk::call({widgets::notes, "delete", "1.0", "end"});
    tk::call({widgets::notes, "insert", "1.0", text});
}

void NoteWindowTest::select(const std::string &first, const std::string &last)
{
    // Adding a tag extends its ranges, so the old selection must go first.
    tk::call({widgets::notes, "tag", "remove", "sel", "1.0", "end"});
    tk::call({widgets::notes, "tag", "add", "sel", first, last});
}

std::vector<std::string> NoteWindowTest::tagNamesAt(const std::string &index)
{
    return strings(tk::call({widgets::notes, "tag", "names", index}));
}

std::vector<std::string> NoteWindowTest::tagRanges(const std::string &tag)
{
    // A flat list, start and end indices by turns.
    return strings(tk::call({widgets::notes, "tag", "ranges", tag}));
}

std::string NoteWindowTest::cget(const std::string &widget, const std::string &option)
{
    return tk::call({widget, "cget", option}).str();
}

void NoteWindowTest::update()
{
    tk::evalConstant("update");
}
