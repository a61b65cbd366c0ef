// Note files on Windows: Tcl set up from the program folder, the ANSI code
// page with CR LF, a save that cannot be encoded keeping the earlier file,
// and the atomic replacement with MoveFileExW.
#include "note/widgets.hpp"
#include "platform/atomic_file.hpp"
#include "app/text_area.hpp"
#include "storage/note_format.hpp"
#include "note/note_window.hpp"
#include "tests/support/fixture.hpp"
#include "tests/windows/windows_tests.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

// These tests run with a real note window, because the encoding, the saving and the cache are
// reached through the Tcl commands set up with it.
class WindowsNoteTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        // Every table below is written for the Western European code page,
        // the one Wine gives a machine without another locale.
        ASSERT_EQ(GetACP(), 1252u);
        // Reached with the right code page only: the fatal check above returns from SetUp, and
        // googletest then skips the test body.
        NoteWindowTest::SetUp();
        tk::evalConstant("set ::messages {}\n"
                         "proc tk_messageBox args {lappend ::messages $args; return ok}");
        notes_ = fs::absolute(dir_->path() / "notes");
    }

    // Binds the window to `file` as an open would, without reading it.
    static void bindTo(const fs::path &file)
    {
        noteWindow().bind({wintest::tclPath(file), "", std::nullopt});
    }

    fs::path notes_;
};

TEST_F(WindowsNoteTest, TclAndTkTakeTheirScriptsAndEncodingFromTheProgramFolder)
{
    // The expected folder is worked out from the running executable, not from the current
    // directory, so scripts of another Tcl installation on the machine would not match.
    const fs::path library = fs::path(tk::call({"info", "nameofexecutable"}).str()).parent_path() / "lib";
    EXPECT_EQ(tk::call({"info", "library"}).str(), wintest::tclPath(library / "tcl8.6"));
    EXPECT_EQ(tk::call({"set", "tk_library"}).str(), wintest::tclPath(library / "tk8.6"));
    EXPECT_EQ(tk::call({"tk", "windowingsystem"}).str(), "win32");
    // The system encoding is what note files are written in, so it has to agree with the code page
    // of Windows: "cp1252" here.
    EXPECT_EQ(tk::call({"encoding", "system"}).str(), "cp" + std::to_string(GetACP()));
}

TEST_F(WindowsNoteTest, NoteTextTakesTheAnsiCodePageAndCrLf)
{
    const struct {
        const char *text;
        const char *bytes;
    } cases[] = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac 5\n", "Gr\xfc\xdf" "e \x80 5\r\n"},  // Grüße € 5
        {"caf\xc3\xa9\tok", "caf\xe9\tok"},
    };
    for (const auto &c : cases) {
        // Each "\n" becomes two bytes and each UTF-8 sequence one byte of the code page: C3 BC
        // becomes FC, and the three bytes of the euro sign become 80.
        EXPECT_EQ(encodeNoteText(c.text), c.bytes) << c.text;
        // Reading leaves the line ends to the reader, which takes CR LF.
        std::string lf = decodeNoteBytes(c.bytes);
        // Without this the decoded text would still hold "a\r\nb\r\n" and could not equal the
        // "a\nb\n" it came from.
        std::erase(lf, '\r');
        EXPECT_EQ(lf, c.text) << c.text;
    }
}

TEST_F(WindowsNoteTest, ACharacterOutsideTheCodePageIsNamed)
{
    // The emoji must be named by its whole code point, not by one of the two surrogates that
    // UTF-16 splits it into. The zero width space matters because the user cannot see it in the
    // note, so its number is the only clue.
    const struct {
        const char *text;
        const char *named;
    } cases[] = {
        {"x \xce\xa9", "U+03A9"},               // Ω
        {"ok\n\xf0\x9f\x98\x80", "U+1F600"},    // an emoji, two UTF-16 units
        {"\xe2\x80\x8b", "U+200B"},             // zero width space
    };
    for (const auto &c : cases) {
        try {
            encodeNoteText(c.text);
            // Reached only when encodeNoteText returned instead of throwing; the failure is
            // recorded and the remaining cases still run.
            ADD_FAILURE() << c.named << " was encoded";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("note text holds ") + c.named +
                          ", which the system's ANSI code page (1252) cannot represent");
        }
    }
}

TEST_F(WindowsNoteTest, ASaveThatCannotBeEncodedKeepsTheEarlierFile)
{
    const fs::path file = notes_ / "kept.scrvlt";
    bindTo(file);
    setText("Gr\xc3\xbc\xc3\x9f" "e");
    tk::call({"saveNote"});
    // Kept as the reference: the failed save further down must leave exactly these bytes.
    const std::string earlier = wintest::readFile(file);
    EXPECT_TRUE(earlier.starts_with("<content>\r\nGr\xfc\xdf" "e\r\n\r\n</content>\r\n\r\n<style>\r\n")) << earlier;
    EXPECT_TRUE(earlier.ends_with("\r\n<colortheme>\r\naccentyellow()\r\n</colortheme>")) << earlier;
    // The first line feed must directly follow the first carriage return: after "<content>" the
    // pair stands at 9 and its line feed at 10. A lone line feed before it would make the two
    // sides differ.
    EXPECT_EQ(earlier.find('\n'), earlier.find("\r\n") + 1);
    std::string lone = earlier;
    // Takes out the pairs one by one; a carriage return or line feed that is still there
    // afterwards had no partner.
    for (size_t at; (at = lone.find("\r\n")) != std::string::npos;) lone.erase(at, 2);
    EXPECT_EQ(lone.find_first_of("\r\n"), std::string::npos) << "a line end without its pair";

    setText("Gr\xc3\xbc\xc3\x9f" "e \xce\xa9");
    try {
        tk::call({"saveNote"});
        ADD_FAILURE() << "the note was saved";
    } catch (const tk::TclError &error) {
        // The message that reaches Tcl puts the file's name in front of the reason given by the
        // encoder, so the user learns both which note and which character.
        EXPECT_EQ(std::string(error.what()), "cannot save note " + wintest::tclPath(file) +
                                                 ": note text holds U+03A9, which the system's ANSI code page "
                                                 "(1252) cannot represent");
    }
    EXPECT_EQ(wintest::readFile(file), earlier);
    // A temporary file left behind by the failed save would appear in this listing.
    EXPECT_EQ(wintest::namesIn(notes_), std::vector<std::string>{"kept.scrvlt"});
}

TEST_F(WindowsNoteTest, OpensANoteWrittenInTheCodePageWithCrLf)
{
    const fs::path file = notes_ / "written.scrvlt";
    // The blank line before "</content>" belongs to the format, not to the note, so the text read
    // ends at "zwei". The style marks 1.0 to 1.2 as bold, which is "Gr".
    wintest::writeFile(file, "<content>\r\nGr\xfc\xdf" "e\r\nzwei\r\n\r\n</content>\r\n\r\n<style>\r\n"
                             "[['1.0', '1.2', ('bold',)], ['1.2', 'end', ('',)]]\r\n</style>\r\n\r\n"
                             "<images>\r\n[]\r\n</images>\r\n\r\n<colortheme>\r\naccentgreen()\r\n</colortheme>");
    tk::call({"openFile", wintest::tclPath(file)});
    EXPECT_EQ(text(), "Gr\xc3\xbc\xc3\x9f" "e\nzwei");
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.0", "1.2"}));
    EXPECT_EQ(cget(widgets::titleBar, "-background"), "#65BA5A");

    // Saved again, the same bytes.
    const std::string before = wintest::readFile(file);
    tk::call({"saveNote"});
    // Opening and saving without an edit must not change a byte, so the test's file has to be
    // written exactly as a save would write it, including the ('',) for text without a style.
    EXPECT_EQ(wintest::readFile(file), before);
}

TEST_F(WindowsNoteTest, ClearingTheCacheIgnoresLetterCaseInFileNames)
{
    // The note lists its picture under "Cache_Images_", the cache holds it
    // as ".PNG"; the note's own extension is in capitals too. Windows takes
    // them for the same names. Only files named as cached pictures go.
    wintest::writeFile(notes_ / "Shopping.SCRVLT",
                       "<content>\r\nx\r\n\r\n</content>\r\n\r\n<images>\r\n"
                       "[['./res/Cache_Images_/2021_05_01_093015', '2.0', 'image1']]\r\n</images>");
    const fs::path cache = dir_->path() / "res" / "cache_images_";
    // The first file is the one the note lists, so it stays in spite of its capitals. The second
    // has the name of a cached picture but no note lists it, so it goes. The third stays because
    // ".png.old" is not how a cached picture ends.
    for (const char *name : {"2021_05_01_093015.PNG", "2021_05_01_093016.png", "2021_05_01_093015.png.old"})
        wintest::writeFile(cache / name, "png");
    tk::call({"clearCache"});
    EXPECT_EQ(wintest::namesIn(cache),
              (std::vector<std::string>{"2021_05_01_093015.PNG", "2021_05_01_093015.png.old"}));
}

// Works on plain files in a folder of its own and needs neither Tcl nor a window, hence the
// separate fixture.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("scrivlet-atomic-" + std::to_string(GetCurrentProcessId()));
        // The name depends on the process alone, so all tests of one run share it, and a number
        // used again by Windows could meet the remains of an earlier run.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        // Windows refuses to delete a read-only file, and one test makes such a file. Without
        // resetting the attributes, remove_all would throw and leave the folder behind.
        for (const auto &entry : fs::directory_iterator(folder_))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_F(AtomicFileTest, ReplacesOrCreatesTheFileWhole)
{
    const fs::path file = folder_ / "note.scrvlt";
    platform::replaceFileAtomically(file, "first");
    EXPECT_EQ(wintest::readFile(file), "first");
    // The contents go from short to long to empty. The last step would show old bytes left over if
    // the file were overwritten in place without being cut.
    platform::replaceFileAtomically(file, std::string(300000, 'x'));
    EXPECT_EQ(wintest::readFile(file), std::string(300000, 'x'));
    platform::replaceFileAtomically(file, "");
    EXPECT_EQ(wintest::readFile(file), "");
    EXPECT_EQ(wintest::namesIn(folder_), std::vector<std::string>{"note.scrvlt"});
}

TEST_F(AtomicFileTest, AHiddenFileStaysHidden)
{
    const fs::path file = folder_ / "hidden.scrvlt";
    wintest::writeFile(file, "old");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN);
    platform::replaceFileAtomically(file, "new");
    EXPECT_EQ(wintest::readFile(file), "new");
    // The replacement is a different file moved over the old name, so the attribute survives only
    // if it is carried over. The test masks the one bit because Windows may set others, such as
    // the archive bit.
    EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheEarlierFileAndNoTemporary)
{
    const fs::path readOnly = folder_ / "read-only.scrvlt";
    wintest::writeFile(readOnly, "kept");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    fs::create_directories(folder_ / "a folder");

    // Three ways to fail: the target is read-only, the target is a folder, and the folder meant to
    // hold the temporary file does not exist.
    const struct {
        fs::path target;
        // Compared as a beginning because the third message goes on with the system's own reason,
        // whose wording depends on the machine's language.
        std::string message;  // how the error begins
    } cases[] = {
        {readOnly, "cannot write " + readOnly.string() + ": the file is read-only"},
        {folder_ / "a folder", "cannot write " + (folder_ / "a folder").string() + ": it is not a regular file"},
        {folder_ / "missing" / "note.scrvlt",
         "cannot write " + (folder_ / "missing" / "note.scrvlt").string() + ": cannot create a temporary file in " +
             (folder_ / "missing").string() + ": "},
    };
    for (const auto &c : cases) {
        try {
            platform::replaceFileAtomically(c.target, "new");
            ADD_FAILURE() << c.target << " was written";
        } catch (const std::runtime_error &error) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
            // Message texts from Windows usually end in a line break, which must not get into the
            // error shown.
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(wintest::readFile(readOnly), "kept");
    // The listing proves two things at once: no temporary file stayed behind, and the folder
    // "missing" was not created along the way.
    EXPECT_EQ(wintest::namesIn(folder_), (std::vector<std::string>{"a folder", "read-only.scrvlt"}));
}

}  // namespace
