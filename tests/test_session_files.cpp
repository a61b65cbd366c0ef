// The files the end of a session leaves: new files that never take
// another's name, saves that never replace another window's save unseen,
// autostart entries a desktop reads as written, and the place a note
// comes back to.
#include "app/autostart.hpp"
#include "app/placement.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/program_directory.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <random>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Each test builds its own folder under a random name, so runs side by side do not meet. The path
// member is set before the constructor body runs, so the folder can be created there; the
// destructor removes it with all its contents when the test returns, also when an ASSERT ends it
// early.
struct ScratchFolder {
    fs::path path = fs::temp_directory_path() / ("scrivlet-files-" + std::to_string(std::random_device{}()));
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder()
    {
        std::error_code ignored;
        // A folder without owner rights could not be emptied, so they are given back first. Both
        // calls take an error code instead of throwing, because an exception leaving a destructor
        // ends the program.
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
};

// A directory is listed in no fixed order; a set sorts the names, so a test can compare the whole
// content of a folder with a literal list.
std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

// Many processes claim the same name at once: every one gets a file of its
// own, and each file holds what its writer wrote.
TEST(NewFile, ProcessesClaimingOneNameAtOnceEachKeepTheirOwn)
{
    const ScratchFolder folder;
    constexpr int writers = 12;
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                const platform::NewFile file =
                    platform::writeNewFile(folder.path, "rescued 2026-12-17 10.00.00", ".scrvlt", "note " + std::to_string(i));
                // The child leaves by _exit, which runs no destructors: a normal return would
                // delete the scratch folder under the other writers and carry on with the test run
                // in a second process. Code 0 means a file inside the folder, 2 one elsewhere, 1
                // an exception.
                _exit(file.path.parent_path() == folder.path ? 0 : 2);
            } catch (...) {
                _exit(1);
            }
        }
        children.push_back(child);
    }
    // Every child is waited for before the folder is read, so the counts below see finished files
    // only.
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::set<std::string> names = namesIn(folder.path);
    // Twelve names, no more and no fewer: a shared name would make the count smaller, a leftover
    // working file larger.
    EXPECT_EQ(names.size(), static_cast<size_t>(writers));
    EXPECT_TRUE(names.count("rescued 2026-12-17 10.00.00.scrvlt"));
    // The first claim gets the plain name and the next ones count from 2, so twelve writers
    // without a gap end at 12.
    EXPECT_TRUE(names.count("rescued 2026-12-17 10.00.00 12.scrvlt"));
    // The texts run from "note 0" to "note 11" and all differ, so twelve distinct contents show
    // that no text was overwritten, mixed or left empty.
    std::set<std::string> contents;
    for (const std::string &name : names) contents.insert(readBytes(folder.path / name));
    EXPECT_EQ(contents.size(), static_cast<size_t>(writers));
}

TEST(NewFile, AnExistingFileIsNeverReplaced)
{
    const ScratchFolder folder;
    writeBytes(folder.path / "note.scrvlt", "first");
    const platform::NewFile file = platform::writeNewFile(folder.path, "note", ".scrvlt", "second");
    EXPECT_EQ(file.path, folder.path / "note 2.scrvlt");
    EXPECT_EQ(readBytes(folder.path / "note.scrvlt"), "first");
    EXPECT_EQ(readBytes(file.path), "second");
    EXPECT_EQ(namesIn(folder.path), (std::set<std::string>{"note.scrvlt", "note 2.scrvlt"}));
}

// A name longer than the file system takes is shortened, at a character
// boundary, and numbered names still fit.
TEST(NewFile, ALongNameIsShortenedNotRefused)
{
    const ScratchFolder folder;
    std::string stem;
    for (int i = 0; i < 200; ++i) stem += "\xc3\xa9";  // 400 bytes of "é"
    const platform::NewFile first = platform::writeNewFile(folder.path, stem, ".scrvlt", "a");
    const platform::NewFile second = platform::writeNewFile(folder.path, stem, ".scrvlt", "b");
    for (const fs::path &path : {first.path, second.path}) {
        const std::string name = path.filename().string();
        EXPECT_LE(name.size(), static_cast<size_t>(NAME_MAX)) << name;
        // The last whole character must stand right before the extension or the number. A cut
        // through the middle of the two-byte character would leave a lone first byte there, and
        // neither search would match.
        EXPECT_EQ(name.find("\xc3\xa9.scrvlt") != std::string::npos || name.find("\xc3\xa9 2.scrvlt") != std::string::npos, true) << name;
    }
    EXPECT_EQ(readBytes(first.path), "a");
    EXPECT_EQ(readBytes(second.path), "b");
    // Of 5 bytes the extension takes 2, which leaves 3 for the stem: "ab" and half of the two-byte
    // character. The half is dropped, so the result is shorter than the limit allows.
    EXPECT_EQ(platform::shortenedStem("ab\xc3\xa9", ".x", 5), "ab");
    EXPECT_EQ(platform::shortenedStem("abc", ".x", 10), "abc");
}

TEST(NewFile, AFolderThatRefusesSaysWhich)
{
    const ScratchFolder folder;
    const fs::path notAFolder = folder.path / "notes";
    writeBytes(notAFolder, "a file where the folder should be");
    try {
        platform::writeNewFile(notAFolder, "note", ".scrvlt", "text");
        FAIL() << "a plain file took a note";
    } catch (const std::runtime_error &error) {
        // The message has to contain the path of the folder that refused.
        EXPECT_NE(std::string(error.what()).find(notAFolder.string()), std::string::npos) << error.what();
    }
    // The failed attempt leaves nothing beside the plain file.
    EXPECT_EQ(namesIn(folder.path), std::set<std::string>{"notes"});
}

// A save over a file that another window replaced since is not written.
TEST(CheckedReplace, ReplacesOnlyTheFileItKnows)
{
    const ScratchFolder folder;
    const fs::path note = folder.path / "note.scrvlt";
    writeBytes(note, "read");
    // The identity is taken before the first save, so it stands for the file as it was read and
    // goes stale once that save succeeds.
    const platform::FileIdentity known = *platform::fileIdentity(note);
    const std::optional<platform::FileIdentity> mine = platform::replaceFileIfUnchanged(note, "mine", known);
    // This must stop the test on failure, since the value is dereferenced further down.
    ASSERT_TRUE(mine);
    EXPECT_EQ(readBytes(note), "mine");
    // A second window still knows the file as it was read.
    EXPECT_FALSE(platform::replaceFileIfUnchanged(note, "theirs", known));
    EXPECT_EQ(readBytes(note), "mine");
    // A successful save returns the identity of the file it wrote, and the same window needs that
    // one, not the old one, to save again.
    EXPECT_TRUE(platform::replaceFileIfUnchanged(note, "mine again", *mine));
    EXPECT_EQ(readBytes(note), "mine again");
}

// Processes that all knew the same file save it at once: exactly one
// replaces it, each of the others is told, and nobody's text is lost.
TEST(CheckedReplace, OfManyAtOnceExactlyOneReplaces)
{
    const ScratchFolder folder;
    const fs::path note = folder.path / "note.scrvlt";
    writeBytes(note, "read");
    // Read once before the forks, so each child starts with a copy of the same identity.
    const platform::FileIdentity known = *platform::fileIdentity(note);
    constexpr int writers = 8;
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                // Exit code 10 stands for replaced and 20 for refused. An exception gives 1, which
                // neither counter takes up, so the totals below would then fall short.
                _exit(platform::replaceFileIfUnchanged(note, "window " + std::to_string(i), known) ? 10 : 20);
            } catch (...) {
                _exit(1);
            }
        }
        children.push_back(child);
    }
    int replaced = 0, told = 0;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        replaced += WEXITSTATUS(status) == 10;
        told += WEXITSTATUS(status) == 20;
    }
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(told, writers - 1);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // file begins with a writer's text; which writer won is left open.
    EXPECT_EQ(readBytes(note).rfind("window ", 0), 0u);
}

// ---- autostart entries ----------------------------------------------------

// Each argument as a desktop reads it back: the string value unescaped,
// then the Exec quoting undone.
TEST(AutostartEntry, ExecQuotesEveryAwkwardName)
{
    // Two layers add up in the expected text. Quoting puts a backslash before a quote, dollar
    // sign, backtick or backslash, then the string value doubles each backslash: one backslash in
    // a name becomes two, then four. The line break belongs to the outer layer alone and gets a
    // single one. A percent sign is doubled because it starts a field code in Exec.
    const struct {
        const char *path;
        const char *written;
    } cases[] = {
        {"/home/u/notes/plain.scrvlt", R"("/home/u/notes/plain.scrvlt")"},
        {"/home/u/my notes/a b.scrvlt", R"("/home/u/my notes/a b.scrvlt")"},
        {"/n/say \"hi\".scrvlt", R"("/n/say \\"hi\\".scrvlt")"},
        {"/n/100%.scrvlt", R"("/n/100%%.scrvlt")"},
        {"/n/$HOME `x`.scrvlt", R"("/n/\\$HOME \\`x\\`.scrvlt")"},
        {"/n/back\\slash.scrvlt", R"("/n/back\\\\slash.scrvlt")"},
        {"/n/-dash.scrvlt", R"("/n/-dash.scrvlt")"},
        {"/n/it's.scrvlt", R"("/n/it's.scrvlt")"},
        {"/n/line\nend.scrvlt", R"("/n/line\nend.scrvlt")"},
    };
    for (const auto &c : cases) EXPECT_EQ(execArgument(c.path), c.written) << c.path;
}

TEST(AutostartEntry, OneEntryPerFileWithProgramFileAndPlace)
{
    const std::string text = autostartEntryText("/opt/scrivlet/scrivlet", "/home/u/notes/a b.scrvlt", {-12, 340});
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    // --restore: the note comes back without the message that it was opened.
    EXPECT_NE(text.find("\nExec=\"/opt/scrivlet/scrivlet\" --restore --position=-12,340 \"/home/u/notes/a b.scrvlt\"\n"),
              std::string::npos)
        << text;
    // The name depends on the path alone, so the same note maps to the same entry file again,
    // while another path gets another name.
    EXPECT_EQ(autostartEntryName("/home/u/notes/a.scrvlt"), autostartEntryName("/home/u/notes/a.scrvlt"));
    EXPECT_NE(autostartEntryName("/home/u/notes/a.scrvlt"), autostartEntryName("/home/u/notes/b.scrvlt"));
    EXPECT_TRUE(std::regex_match(autostartEntryName("/x"), std::regex(R"(scrivlet-note-[0-9a-f]{16}\.desktop)")));
}

// ---- the place at the return ------------------------------------------------

TEST(Placement, AWindowOffTheScreensMovesTheLeastOntoTheNearest)
{
    // Each area is x, y, width and height: the second monitor starts where the first ends, reaches
    // to x 2624 and is only 768 high.
    const std::vector<platform::ScreenArea> two = {{0, 0, 1600, 1200}, {1600, 0, 1024, 768}};
    const struct {
        const char *name;
        NotePlace at;
        NotePlace expected;
    } cases[] = {
        {"wholly on the first", {100, 100}, {100, 100}},
        {"wholly on the second", {1700, 400}, {1700, 400}},
        {"off the left edge", {-250, 300}, {0, 300}},
        {"off the bottom", {500, 1150}, {500, 890}},
        {"across both monitors, mostly on the second", {1500, 100}, {1600, 100}},
        {"below the smaller second monitor", {2000, 1000}, {2000, 458}},
        {"far off the bottom right", {5000, 5000}, {2314, 458}},
        {"off the top left corner", {-100, -50}, {0, 0}},
    };
    // With a window of 310 by 310, the lowest y on the first monitor is 1200 - 310 = 890, and the
    // last corner on the second is 2624 - 310 = 2314, 768 - 310 = 458. At x 1500 the window has
    // 100 columns on the first monitor and 210 on the second, so it moves right to 1600.
    for (const auto &c : cases) EXPECT_EQ(placeOnMonitors(c.at, 310, 310, two), c.expected) << c.name;
    // Without any monitor to measure against, the place comes back unchanged, even when negative.
    EXPECT_EQ(placeOnMonitors({-5, -5}, 310, 310, {}), (NotePlace{-5, -5}));
    EXPECT_EQ(parsePlace("-12,340"), (NotePlace{-12, 340}));
    // Exactly two whole numbers with one comma between them are accepted; a missing part, a third
    // number, letters or a fraction gives no place.
    for (const char *bad : {"", "12", "12,", ",3", "1,2,3", "a,b", "1.5,2"}) EXPECT_FALSE(parsePlace(bad)) << bad;
}

// ---- the data folder --------------------------------------------------------

TEST(DataFolder, AFolderOfOursIsMadePrivate)
{
    const ScratchFolder folder;
    const fs::path data = folder.path / "scrivlet";
    fs::create_directories(data);
    // The wide rights are set explicitly, since those a new folder gets depend on the umask of the
    // process.
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    platform::claimPrivateDirectory(data);
    struct stat status {};
    ASSERT_EQ(stat(data.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // A link to it is followed to the folder itself.
    fs::create_directory_symlink(data, folder.path / "link");
    EXPECT_NO_THROW(platform::claimPrivateDirectory(folder.path / "link"));
}

TEST(DataFolder, AnotherUsersFolderIsRefusedAlsoThroughALink)
{
    const ScratchFolder folder;
    // The superuser gives a folder away; anyone else finds / owned by root.
    fs::path foreign = "/";
    if (geteuid() == 0) {
        foreign = folder.path / "foreign";
        fs::create_directories(foreign);
        // If the owner did not change, the folder would still be the superuser's own and the
        // refusal below would prove nothing, so the test stops here.
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }
    // The link belongs to the user running the test while its target does not, so the refusal has
    // to come from the owner of the target.
    fs::create_directory_symlink(foreign, folder.path / "scrivlet");
    for (const fs::path &path : {foreign, folder.path / "scrivlet"}) {
        try {
            platform::claimPrivateDirectory(path);
            FAIL() << path << " was taken";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find("belongs to"), std::string::npos) << error.what();
        }
    }
}

TEST(DataFolder, ARelativeHomeIsNotUsed)
{
    const char *before = std::getenv("HOME");
    // The value is copied at once, because setenv may invalidate the pointer getenv returned.
    const std::string saved = before ? before : "";
    setenv("HOME", "relative/home", 1);
    // With this variable set, the data folder could be taken from it and the relative HOME would
    // go untested.
    unsetenv("XDG_DATA_HOME");
    const fs::path home = platform::homeDirectory();
    const fs::path data = platform::userDataDirectory();
    // HOME is put back before the checks, so a failing one cannot leave the relative value to
    // later tests.
    setenv("HOME", saved.c_str(), 1);
    EXPECT_TRUE(home.is_absolute()) << home;
    EXPECT_TRUE(data.is_absolute()) << data;
}
