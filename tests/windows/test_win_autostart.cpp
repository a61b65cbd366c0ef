// The Startup folder's shortcut that brings a note back at login, written
// and read back through the shell's own interfaces, in-process.
#include "platform/autostart_entry.hpp"
#include "platform/program_directory.hpp"
#include "platform/win32/com.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <random>

namespace fs = std::filesystem;
using platform::win32::ComPtr;

namespace {

// A field stays empty when its getter fails, so a failed read shows up as a mismatch in the
// comparisons below instead of passing unnoticed.
struct ReadLink {
    std::wstring program, arguments, folder;
};

// The shell's link object first loads the file through its IPersistFile side, then hands out the
// stored fields through IShellLinkW. COM must already be started on the calling thread, or
// CoCreateInstance fails; the test does that with startCom before its first call.
ReadLink readLink(const fs::path &file)
{
    ComPtr<IShellLinkW> link;
    EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void **>(link.put()))));
    ComPtr<IPersistFile> persist;
    EXPECT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(persist.put()))));
    EXPECT_TRUE(SUCCEEDED(persist->Load(file.c_str(), STGM_READ)));
    ReadLink read;
    wchar_t text[2048] = {};
    // SLGP_RAWPATH returns the path as stored, without resolving it, so the program need not exist
    // on the test machine.
    if (SUCCEEDED(link->GetPath(text, 2048, nullptr, SLGP_RAWPATH))) read.program = text;
    // One buffer serves all three reads, and SUCCEEDED also accepts S_FALSE. Emptying it between
    // reads keeps the previous field's text from being taken for the next one.
    text[0] = L'\0';
    if (SUCCEEDED(link->GetArguments(text, 2048))) read.arguments = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, 2048))) read.folder = text;
    return read;
}

TEST(StartupShortcutTest, StartsTheProgramOnTheNoteAtItsPlaceAndReplacesTheEarlierOne)
{
    platform::win32::startCom();
    // The random number gives each run a folder of its own, so the listing further down sees this
    // run's files alone.
    const fs::path folder =
        fs::temp_directory_path() / ("scrivlet-startup-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const fs::path file = folder / ("scrivlet-note-0123456789abcdef" + platform::autostartEntrySuffix());
    EXPECT_EQ(platform::autostartEntrySuffix(), ".lnk");

    // The program has a field of its own in the shortcut, so its blank needs no quotes there,
    // unlike the note's path in the argument line.
    const fs::path program = L"C:\\Program Files\\Scrivlet\\Scrivlet.exe";
    // Blanks and a name beyond ASCII: one quoted word.
    const std::string note = "C:\\Users\\u\\my notes\\\xc3\xa9t\xc3\xa9 list.scrvlt";
    platform::writeAutostartEntry(file, {program, {"--restore", "--position=-12,340", note}, "note", ""});
    ReadLink read = readLink(file);
    EXPECT_EQ(read.program, program.native());
    // The arguments come back as one line joined with blanks, where just the word that contains
    // blanks is quoted. The UTF-8 bytes C3 A9 must arrive as the single UTF-16 unit 00E9.
    EXPECT_EQ(read.arguments, L"--restore --position=-12,340 \"C:\\Users\\u\\my notes\\\u00e9t\u00e9 list.scrvlt\"");
    EXPECT_EQ(read.folder, L"C:\\Program Files\\Scrivlet");

    // Written again at another place: one file, the new place, no
    // temporary file left beside it.
    platform::writeAutostartEntry(file, {program, {"--restore", "--position=5,6", note}, "note", ""});
    read = readLink(file);
    EXPECT_EQ(read.arguments, L"--restore --position=5,6 \"C:\\Users\\u\\my notes\\\u00e9t\u00e9 list.scrvlt\"");
    std::vector<fs::path> left;
    for (const auto &entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
    // Comparing the whole listing catches both a second shortcut and a leftover temporary file.
    EXPECT_EQ(left, std::vector<fs::path>{file.filename()});

    // A folder that cannot be written: the failure names the file.
    const fs::path missing = folder / "no such folder" / "x.lnk";
    try {
        platform::writeAutostartEntry(missing, {program, {}, "note", ""});
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("no such folder"), std::string::npos) << error.what();
    }
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup cannot fail the test.
    fs::remove_all(folder, ignored);
}

TEST(StartupShortcutTest, TheAutostartFolderIsTheUsersStartupFolder)
{
    const std::optional<fs::path> folder = platform::autostartFolder();
    // Fatal on purpose: the lines below dereference the optional.
    ASSERT_TRUE(folder.has_value());
    // Wine spells it "StartUp".
    EXPECT_TRUE(_wcsicmp(folder->filename().c_str(), L"Startup") == 0) << *folder;
    EXPECT_TRUE(fs::is_directory(*folder));
}

}  // namespace
