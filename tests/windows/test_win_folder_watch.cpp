// Folders watched on Windows (ReadDirectoryChangesW): what the watch tells
// the window, and a note replaced from outside as sync tools replace it,
// taken in place by the open window.
#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/folder_watch.hpp"
#include "platform/tcl.hpp"
#include "tests/support/fixture.hpp"
#include "tests/windows/windows_tests.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class WindowsFolderWatchTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        NoteWindowTest::SetUp();
        tk::evalConstant("set ::told {}\n"
                         "proc told {folder name} {lappend ::told [list $folder $name]}\n"
                         "set ::messages {}\n"
                         "proc tk_messageBox args {lappend ::messages $args; return ok}");
        notes_ = fs::absolute(dir_->path() / "notes");
    }

    // Runs the event loop until `condition` holds.
    static bool runUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return wintest::waitUntil([&] {
            update();
            return condition();
        }, timeout);
    }

    // What the watch told, each as "FOLDER NAME" with the folder's last part.
    static std::vector<std::string> told()
    {
        std::vector<std::string> changes;
        for (const tk::Obj &change : tk::call({"set", "::told"}).elements()) {
            const std::vector<tk::Obj> words = change.elements();
            changes.push_back(fs::path(words.at(0).str()).filename().string() + " " + words.at(1).str());
        }
        return changes;
    }

    static bool toldOf(const std::string &change)
    {
        const std::vector<std::string> changes = told();
        return std::find(changes.begin(), changes.end(), change) != changes.end();
    }

    fs::path notes_;
};

TEST_F(WindowsFolderWatchTest, TellsEachChangedNameOfEachWatchedFolder)
{
    const fs::path a = dir_->path() / "a", b = dir_->path() / "b", other = dir_->path() / "other";
    for (const fs::path &folder : {a, b, other}) fs::create_directories(folder);
    platform::FolderWatch watch;
    watch.watch({fs::absolute(a), fs::absolute(b)}, "told");

    const struct {
        const char *what;
        std::function<void()> change;
        const char *told;
    } cases[] = {
        {"a file made", [&] { wintest::writeFile(a / "new.scrvlt", "x"); }, "a new.scrvlt"},
        {"a file written", [&] { wintest::writeFile(b / "seen.txt", "y"); }, "b seen.txt"},
        {"renamed over a note", [&] {
             wintest::writeFile(a / ".syncthing.note.scrvlt.tmp", "z");
             fs::rename(a / ".syncthing.note.scrvlt.tmp", a / "note.scrvlt");
         }, "a note.scrvlt"},
        {"a file deleted", [&] { fs::remove(a / "new.scrvlt"); }, "a new.scrvlt"},
    };
    for (const auto &c : cases) {
        tk::call({"set", "::told", ""});
        c.change();
        EXPECT_TRUE(runUntil([&] { return toldOf(c.told); })) << c.what;
    }

    // A folder no longer named is not watched any more.
    watch.watch({fs::absolute(a)}, "told");
    tk::call({"set", "::told", ""});
    wintest::writeFile(other / "quiet.txt", "q");
    wintest::writeFile(b / "quiet.txt", "q");
    wintest::writeFile(a / "loud.txt", "l");
    EXPECT_TRUE(runUntil([] { return toldOf("a loud.txt"); }));
    for (const std::string &change : told()) EXPECT_EQ(change.rfind("a ", 0), 0u) << change;

    // The folder deleted with its files: the files are told gone, or the
    // folder with no name (anything in it may have changed).
    tk::call({"set", "::told", ""});
    fs::remove_all(a);
    EXPECT_TRUE(runUntil([] { return toldOf("a loud.txt") || toldOf("a "); })) << ::testing::PrintToString(told());
}

// As Syncthing puts a file in place: written whole under a hidden name
// beside it, then renamed over it. The open note shows the other version
// with its formatting and theme, and words typed then go into the same file.
TEST_F(WindowsFolderWatchTest, ANoteReplacedFromOutsideIsTakenInPlaceAndSavedIntoTheSameFile)
{
    auto note = [](const std::string &content, const std::string &style, const std::string &theme) {
        return "<content>\r\n" + content + "\r\n\r\n</content>\r\n\r\n<style>\r\n" + style +
               "\r\n</style>\r\n\r\n<images>\r\n[]\r\n</images>\r\n\r\n<colortheme>\r\n" + theme + "\r\n</colortheme>";
    };
    const fs::path file = notes_ / "shared.scrvlt";
    wintest::writeFile(file, note("first", "[['1.0', 'end', ()]]", "accentyellow()"));
    tk::call({"openFile", wintest::tclPath(file)});
    ASSERT_EQ(text(), "first");

    const fs::path temporary = notes_ / ".syncthing.shared.scrvlt.tmp";
    wintest::writeFile(temporary, note("from elsewhere", "[['1.0', '1.4', ('bold',)], ['1.4', 'end', ()]]",
                                       "accentblue()"));
    ASSERT_TRUE(MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(runUntil([] { return text() == "from elsewhere"; })) << text();
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.0", "1.4"}));
    EXPECT_STREQ(noteWindow().theme().name, "blue");

    tk::call({widgets::notes, "insert", "end-1c", " and mine"});
    tk::call({"autoSave"});
    EXPECT_EQ(wintest::readFile(file), note("from elsewhere and mine",
                                            "[['1.0', '1.4', ('bold',)], ['1.4', 'end', ('',)]]", "accentblue()"));
    EXPECT_EQ(wintest::namesIn(notes_), std::vector<std::string>{"shared.scrvlt"});
}

}  // namespace
