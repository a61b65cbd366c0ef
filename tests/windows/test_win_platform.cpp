// The Win32 process layer and file-name comparison, in-process.
#include "platform/file_names.hpp"
#include "platform/process.hpp"
#include "tests/windows/windows_tests.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>

namespace fs = std::filesystem;

namespace {

// A scratch folder under the temporary folder, removed afterwards.
class ScratchFolder {
public:
    // The random number in the name keeps folders of different tests and runs apart, so a leftover
    // from one run does not turn up in the next.
    ScratchFolder() : path_(fs::temp_directory_path() / ("scrivlet-win-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(path_);
    }
    // Removal reports through an error code instead of throwing, since an exception leaving a
    // destructor ends the program; a file still in use just leaves the folder behind.
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Reads back what --record-words writes. Each NUL ends a word, so empty words survive and bytes
// after the last NUL are dropped: "a\0\0b\0" gives "a", "" and "b", with `end` at 1, 2 and 4.
std::vector<std::string> splitAtNul(const std::string &bytes)
{
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(bytes.substr(start, end - start));
    return words;
}

std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(SameFileNameTest, IgnoresLetterCaseAsWindowsDoes)
{
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // unsplit, \x9f and the "e" after it would be read as one escape.
    const struct {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"./res/cache_images_/2021_05_01_093015.png", "./res/cache_images_/2021_05_01_093015.png", true},
        {"./res/cache_images_/a.png", "./RES/Cache_Images_/A.PNG", true},
        {"./Notes/x.scrvlt", "./notes/X.SCRVLT", true},
        {"\xc3\xa9t\xc3\xa9.png", "\xc3\x89T\xc3\x89.PNG", true},            // été, ÉTÉ
        {"\xce\xa9mega", "\xcf\x89MEGA", true},                              // Ωmega, ωMEGA
        {"stra\xc3\x9f" "e", "STRASSE", false},                               // one letter is not two
        {"a.png", "b.png", false},
        {"a.png", "a.png ", false},
        {"./res/a.png", "res/a.png", false},                                 // spelling, not the file
        {"a\\b.png", "a/b.png", false},
        {"", "", true},
        {"\xff", "\xff", true},                                              // not UTF-8: byte for byte
        {"\xff", "\xfe", false},
    };
    for (const auto &c : cases) EXPECT_EQ(platform::sameFileName(c.a, c.b), c.same) << c.a << " | " << c.b;
}

// Holds only when the working directory is the program folder. The folders are compared as file
// system objects, so a different spelling of the same path still passes.
TEST(ProgramDirectoryTest, IsTheFolderOfTheRunningExecutable)
{
    EXPECT_EQ(platform::runningExecutable().filename(), "scrivlet_windows_tests.exe");
    EXPECT_TRUE(platform::runningExecutable().is_absolute());
    // The suite runs this program from its program folder.
    EXPECT_TRUE(fs::equivalent(platform::programDirectory(), fs::current_path()));
    EXPECT_TRUE(fs::is_regular_file(platform::programDirectory() / platform::programExecutableName));
}

TEST(StartProcessTest, HandsEveryWordOverUnchanged)
{
    ScratchFolder scratch;
    const fs::path record = scratch.path() / "words";
    // Windows hands a process a single command line, so each word must be quoted to be split back
    // the same. Unquoted, the empty word would vanish; a backslash ending a quoted word would
    // escape the closing quote unless doubled. Two backslashes before a quote have to go out as
    // five.
    const std::vector<std::string> words = {
        "plain",
        "two words",
        "",
        "quote\"inside",
        "ends in a backslash\\",
        "C:\\Program Files\\Scrivlet\\",
        "backslashes \\\\\" before a quote",
        "tab\there",
        "\xce\xa9mega \xc3\xbc" "ber \xe2\x82\xac",  // not all of it in the ANSI code page
        "&|<>^%PATH%",
    };
    // The record file comes first because the started copy takes its second argument as the file
    // and records only what follows.
    std::vector<std::string> args{"--record-words", utf8(record)};
    args.insert(args.end(), words.begin(), words.end());
    platform::startProcess(utf8(platform::runningExecutable()), args);
    // Nothing here waits for the process itself. The file gets its final name by a rename after
    // the last byte, so once it exists it can be read whole.
    ASSERT_TRUE(wintest::waitUntil([&] { return fs::exists(record); }));
    EXPECT_EQ(splitAtNul(wintest::readFile(record)), words);
}

TEST(StartProcessTest, LooksUpBareNamesOnPathButNotInTheWorkingFolder)
{
    // A program beside the notes is not started by its bare name.
    ScratchFolder scratch;
    // A copy that could really run, so the refusal below comes from the lookup and not from a
    // broken program.
    fs::copy_file(platform::runningExecutable(), scratch.path() / "scrivletlookalike.exe");
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    try {
        platform::startProcess("scrivletlookalike", {});
        ADD_FAILURE() << "started a program from the working folder";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "cannot start scrivletlookalike: it is not on PATH");
    }
    // The working directory belongs to the whole process, and Windows does not remove a folder
    // that is still one, so this must come before `scratch` is destroyed.
    fs::current_path(previous);

    // The program folder on PATH: found there by its bare name.
    std::wstring path(32767, L'\0');
    // The call returns the length without the ending NUL, which cuts the buffer down to the value
    // itself.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    SetEnvironmentVariableW(L"PATH", (platform::programDirectory().wstring() + L";" + path).c_str());
    const fs::path record = scratch.path() / "ran";
    platform::startProcess("scrivlet_windows_tests", {"--record-words", utf8(record), "from PATH"});
    // Later tests share this environment, so the old PATH returns as soon as the program has been
    // started.
    SetEnvironmentVariableW(L"PATH", path.c_str());
    ASSERT_TRUE(wintest::waitUntil([&] { return fs::exists(record); }));
    EXPECT_EQ(splitAtNul(wintest::readFile(record)), std::vector<std::string>{"from PATH"});
}

TEST(StartProcessTest, AMissingProgramIsNamedInTheError)
{
    const struct {
        const char *program;
        const char *message;
    } cases[] = {
        {"C:\\nowhere\\Scrivlet.exe", "cannot start C:\\nowhere\\Scrivlet.exe: "},
        {"no-such-program-here", "cannot start no-such-program-here: it is not on PATH"},
    };
    for (const auto &c : cases) {
        try {
            platform::startProcess(c.program, {});
            ADD_FAILURE() << c.program << " started";
        } catch (const std::runtime_error &error) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check; the first case leaves open the system's reason after the colon.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
            // Windows' own error texts usually end in a line break, which must not reach the
            // message.
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
        }
    }
}

}  // namespace
