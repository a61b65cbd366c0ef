// Saving under faults: the atomic replacement itself, a process killed in
// the middle of an autosave, a folder that cannot be written for a while,
// and opens that fail, on the real program.
#include "platform/atomic_file.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder nothing can be created in or renamed into. The superuser
// ignores permission bits, so for it the folder is made immutable instead.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder))
    {
        if (geteuid() == 0) {
            int code = 0;
            shell("chattr +i " + shellQuote(folder_.string()) + " 2>&1", &code);
            locked_ = code == 0;
        } else {
            fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            locked_ = true;
        }
    }
    ~ReadOnlyFolder() { release(); }
    bool locked() const { return locked_; }
    void release()
    {
        if (!locked_) return;
        if (geteuid() == 0) shell("chattr -i " + shellQuote(folder_.string()));
        else fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
        locked_ = false;
    }

private:
    fs::path folder_;
    bool locked_ = false;
};

// A scratch copy of the program directory, removed however the test ends.
// Declared before the Program that runs in it, so the program is gone first.
struct ProgramCopy {
    fs::path path = copyProgramDirectory();
    ProgramCopy() = default;
    ProgramCopy(const ProgramCopy &) = delete;
    ProgramCopy &operator=(const ProgramCopy &) = delete;
    ~ProgramCopy()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string largePlainNote(size_t characters)
{
    std::mt19937 generator(7);
    const char *words[] = {"alpha", "beta", "gamma", "delta", "sticky", "note", "window", "text", "autosave"};
    std::string text;
    while (text.size() < characters) {
        for (int i = 0; i < 12; ++i) text += std::string(words[generator() % std::size(words)]) + " ";
        text.back() = '\n';
    }
    text.pop_back();
    return text;
}

// A note file as the writer lays it out, holding `text`.
std::string noteOf(const std::string &text)
{
    return "<content>\n" + text +
           "\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[]\n</images>\n\n"
           "<colortheme>\naccentyellow()\n</colortheme>";
}

// Watches one folder for files created, written or moved into it.
class FolderWatch {
public:
    explicit FolderWatch(const fs::path &folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO) < 0)
            throw std::runtime_error("cannot watch " + folder.string());
    }
    ~FolderWatch() { close(fd_); }

    struct Event {
        uint32_t mask;
        std::string name;
        std::chrono::steady_clock::time_point when;
    };
    // The next event that `wanted` accepts, or nullopt after `timeout`.
    std::optional<Event> next(const std::function<bool(const Event &)> &wanted, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            while (!pending_.empty()) {
                Event event = pending_.front();
                pending_.erase(pending_.begin());
                if (wanted(event)) return event;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            alignas(inotify_event) char buffer[8192];
            const ssize_t length = read(fd_, buffer, sizeof buffer);
            const auto now = std::chrono::steady_clock::now();
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                pending_.push_back({event->mask, event->len ? std::string(event->name) : std::string(), now});
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
    std::vector<Event> pending_;
};

bool isTemporaryOf(const FolderWatch::Event &event, const std::string &name)
{
    return (event.mask & IN_CREATE) && event.name.starts_with("." + name + ".");
}

// Autosave writes only a note that changed: an edit at the note's end,
// typed into the program just started. Empty when it was typed, else the
// step that failed.
std::string appendToNote(Program &program, const std::string &text)
{
    const std::string window = program.window();
    if (window.empty()) return "the note window did not appear";
    if (!dismissMessage(program)) return "the opening message was not dismissed";
    focusTextArea(window);
    shell("xdotool key ctrl+End");
    shell("xdotool type --delay 20 " + shellQuote(text));
    return "";
}

// The lines of `errors` that mention `part`.
size_t linesAbout(const std::string &errors, const std::string &part)
{
    size_t count = 0;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
    return count;
}

bool holdsContent(const fs::path &note, const std::string &text)
{
    return readBytes(note).starts_with("<content>\n" + text);
}

size_t countOf(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

// ---- the atomic replacement ---------------------------------------------------

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("scrivlet-atomic-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

TEST_F(AtomicFileTest, ReplacesContentAndKeepsPermissions)
{
    const fs::path file = folder_ / "note.scrvlt";
    writeBytes(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    platform::replaceFileAtomically(file, "new content");
    EXPECT_EQ(readBytes(file), "new content");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"note.scrvlt"});
}

TEST_F(AtomicFileTest, ANewFileGetsTheUsualPermissions)
{
    const mode_t mask = umask(022);
    platform::replaceFileAtomically(folder_ / "fresh.png", std::string("\0bytes\0", 7));
    umask(mask);
    EXPECT_EQ(readBytes(folder_ / "fresh.png"), std::string("\0bytes\0", 7));
    EXPECT_EQ(fs::status(folder_ / "fresh.png").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(AtomicFileTest, ALinkKeepsPointingAtTheReplacedFile)
{
    fs::create_directories(folder_ / "real");
    writeBytes(folder_ / "real" / "note.scrvlt", "old");
    fs::create_symlink("real/note.scrvlt", folder_ / "link.scrvlt");
    platform::replaceFileAtomically(folder_ / "link.scrvlt", "new");
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.scrvlt"));
    EXPECT_EQ(readBytes(folder_ / "real" / "note.scrvlt"), "new");
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheEarlierFileAndNoTemporary)
{
    const fs::path file = folder_ / "note.scrvlt";
    writeBytes(file, "earlier, byte for byte");
    struct Case {
        const char *name;
        std::function<fs::path()> arrange;
        const char *cause;
    };
    std::unique_ptr<ReadOnlyFolder> readOnly;
    const Case cases[] = {
        {"missing folder", [&] { return folder_ / "gone" / "note.scrvlt"; }, "No such file"},
        {"folder in the way", [&] { fs::create_directories(folder_ / "dir.scrvlt"); return folder_ / "dir.scrvlt"; },
         "not a regular file"},
        {"read-only folder",
         [&] {
             readOnly = std::make_unique<ReadOnlyFolder>(folder_);
             EXPECT_TRUE(readOnly->locked());
             return file;
         },
         "temporary file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = c.arrange();
        try {
            platform::replaceFileAtomically(target, "new bytes");
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error &error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("cannot write " + target.string() + ": ")) << message;
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        }
        EXPECT_EQ(readBytes(file), "earlier, byte for byte");
    }
    readOnly.reset();
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"dir.scrvlt", "note.scrvlt"}));
}

// ---- the real program -------------------------------------------------------

TEST(SaveFaults, KilledDuringAutosaveTheFileHoldsTheOldOrTheNewNote)
{
    const std::string oldText = largePlainNote(80'000);
    const std::string old = noteOf(oldText);

    // A run left alone: what the autosave writes, and how long the
    // temporary file exists before it replaces the note.
    std::string written;
    std::chrono::microseconds writing{};
    {
        const ProgramCopy copy;
        const fs::path &dir = copy.path;
        const fs::path note = dir / "notes" / "big.scrvlt";
        writeBytes(note, old);
        FolderWatch watch(dir / "notes");
        Program program({note.string()}, {}, dir);
        ASSERT_EQ(appendToNote(program, "x"), "") << program.errors();
        auto created = watch.next([](const auto &e) { return isTemporaryOf(e, "big.scrvlt"); }, 20s);
        ASSERT_TRUE(created) << program.errors();
        auto moved = watch.next([](const auto &e) { return (e.mask & IN_MOVED_TO) && e.name == "big.scrvlt"; }, 20s);
        ASSERT_TRUE(moved);
        writing = std::chrono::duration_cast<std::chrono::microseconds>(moved->when - created->when);
        written = readBytes(note);
    }
    ASSERT_TRUE(written.starts_with("<content>\n" + oldText + "x\n\n</content>\n\n<style>\n")) << written.substr(0, 200);
    ASSERT_TRUE(written.ends_with("</colortheme>"));

    // Kills land from the temporary file's creation to a while after the
    // rename, several programs at a time.
    constexpr int slots = 4, rounds = 25;
    const auto window = std::max(writing * 2, std::chrono::microseconds(4000));
    struct Outcome {
        int old = 0, whole = 0, leftovers = 0;
        std::vector<std::string> faults;
    };
    std::vector<Outcome> outcomes(slots);
    // Copied before any program starts: a copy being written while another
    // thread starts a program would be busy for exec.
    std::vector<ProgramCopy> copies(slots);
    // The same note with the edit made twice: a key that came late, after it
    // was typed again.
    std::string writtenTwice = written;
    writtenTwice.insert(writtenTwice.find("x\n\n</content>"), "x");
    // A whole note in the writer's form, its text the old one with the edits
    // made somewhere else than at its end: on a loaded display a Ctrl+End
    // can reach the window before the text area has the focus. Such a file
    // is complete, not mixed.
    const std::string tail = written.substr(written.find("\n\n</content>\n"));
    const auto isWholeNote = [&](const std::string &bytes) {
        if (!bytes.starts_with("<content>\n") || !bytes.ends_with(tail)) return false;
        std::string text = bytes.substr(10, bytes.size() - 10 - tail.size());
        int edits = 0;
        for (; edits < 4 && text != oldText; ++edits) {
            const auto [differs, unused] = std::mismatch(oldText.begin(), oldText.end(), text.begin(), text.end());
            const size_t at = static_cast<size_t>(differs - oldText.begin());
            if (at >= text.size() || text[at] != 'x') return false;
            text.erase(at, 1);
        }
        return edits > 0 && text == oldText;
    };
    // One program at a time gets the keyboard for its edit.
    std::mutex typing;
    std::vector<std::thread> workers;
    for (int slot = 0; slot < slots; ++slot)
        workers.emplace_back([&, slot] {
            Outcome &outcome = outcomes[slot];
            try {
            const fs::path &dir = copies[slot].path;
            const fs::path note = dir / "notes" / "big.scrvlt";
            std::mt19937 generator(1000 + slot);
            for (int round = 0; round < rounds; ++round) {
                for (const std::string &name : namesIn(dir / "notes")) fs::remove(dir / "notes" / name);
                writeBytes(note, old);
                FolderWatch watch(dir / "notes");
                std::optional<Program> started;
                {
                    const std::lock_guard<std::mutex> lock(typing);
                    started.emplace(std::vector<std::string>{note.string()}, std::vector<std::string>{}, dir);
                    // Each slot's note in a column of its own: a note opens
                    // at a random place, and a click meant for a note that
                    // another one covers would type into the other.
                    const std::string id = started->window();
                    if (!id.empty()) shell("xdotool windowmove --sync " + id + " " + std::to_string(slot * 330) + " 0");
                    const std::string failed = appendToNote(*started, "x");
                    if (!failed.empty()) {
                        outcome.faults.push_back("could not edit the note: " + failed + "; " + started->errors());
                        continue;
                    }
                }
                Program &program = *started;
                const auto began = [](const auto &e) { return isTemporaryOf(e, "big.scrvlt"); };
                // On a loaded machine a key can reach a window that is not
                // yet listening, or go astray when another slot's kill moves
                // the focus meanwhile; with no autosave after three ticks it
                // was lost, and the edit is made again.
                bool retyped = false, saving = watch.next(began, 10s).has_value();
                for (int attempt = 0; attempt < 3 && !saving; ++attempt) {
                    {
                        const std::lock_guard<std::mutex> lock(typing);
                        focusTextArea(program.window());
                        shell("xdotool key ctrl+End");
                        shell("xdotool type --delay 20 x");
                    }
                    retyped = true;
                    saving = watch.next(began, 20s).has_value();
                }
                if (!saving) {
                    outcome.faults.push_back("no autosave began: " + program.errors());
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(
                    std::uniform_int_distribution<long>(0, window.count())(generator)));
                kill(program.pid(), SIGKILL);
                program.wait();
                const std::string bytes = readBytes(note);
                if (bytes == old) ++outcome.old;
                else if (bytes == written || (retyped && bytes == writtenTwice) || isWholeNote(bytes)) ++outcome.whole;
                else outcome.faults.push_back("round " + std::to_string(round) + ": " + std::to_string(bytes.size()) +
                                              " bytes that are neither note");
                outcome.leftovers += static_cast<int>(namesIn(dir / "notes").size()) - 1;
            }
            } catch (const std::exception &error) {
                outcome.faults.push_back(error.what());
            }
        });
    for (std::thread &worker : workers) worker.join();

    int kept = 0, replaced = 0, leftovers = 0;
    for (const Outcome &outcome : outcomes) {
        for (const std::string &fault : outcome.faults) ADD_FAILURE() << fault;
        kept += outcome.old;
        replaced += outcome.whole;
        leftovers += outcome.leftovers;
    }
    EXPECT_EQ(kept + replaced, slots * rounds);
    std::printf("killed %d times during autosave (writing took %lld us): %d old notes, %d new notes, "
                "%d temporary files left by a kill\n",
                slots * rounds, static_cast<long long>(writing.count()), kept, replaced, leftovers);
}

TEST(SaveFaults, KillsDuringAutosaveLeaveAtMostOneTemporaryFileAndTheNextSaveTakesItAway)
{
    const ProgramCopy copy;
    const fs::path &dir = copy.path;
    const fs::path note = dir / "notes" / "big.scrvlt";
    writeBytes(note, noteOf(largePlainNote(80'000)));
    // A killed save's temporary file is taken over, so it is written to
    // again rather than created.
    const auto writing = [](const FolderWatch::Event &e) {
        return (e.mask & (IN_CREATE | IN_MODIFY)) && e.name.starts_with(".big.scrvlt.");
    };
    std::mt19937 generator(11);
    for (int round = 0; round < 30; ++round) {
        FolderWatch watch(dir / "notes");
        Program program({note.string()}, {}, dir);
        ASSERT_EQ(appendToNote(program, "x"), "") << program.errors();
        ASSERT_TRUE(watch.next(writing, 60s)) << "round " << round << ": " << program.errors();
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, 4000)(generator)));
        kill(program.pid(), SIGKILL);
        program.wait();
        const std::vector<std::string> names = namesIn(dir / "notes");
        EXPECT_LE(names.size(), 2u) << "round " << round;
        EXPECT_EQ(names.back(), "big.scrvlt") << "round " << round;
    }
    Program program({note.string()}, {}, dir);
    ASSERT_EQ(appendToNote(program, "y"), "") << program.errors();
    EXPECT_TRUE(waitUntil([&] { return readBytes(note).find("y\n\n</content>") != std::string::npos; }, 20s));
    EXPECT_EQ(namesIn(dir / "notes"), std::vector<std::string>{"big.scrvlt"});
}

TEST(SaveFaults, AReadOnlyFolderKeepsTheFileAndAutosaveResumesAfterwards)
{
    const ProgramCopy copy;
    const fs::path &dir = copy.path;
    const fs::path note = dir / "notes" / "ro.scrvlt";
    writeBytes(note, noteOf("start"));
    Program program({note.string()}, {}, dir);
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    ASSERT_TRUE(dismissMessage(program));
    // An edit, so that the next tick writes the whole note.
    focusTextArea(window);
    shell("xdotool key ctrl+End");
    shell("xdotool type --delay 20 '!'");
    ASSERT_TRUE(waitUntil([&] { return holdsContent(note, "start!\n"); })) << program.errors();
    const std::string before = readBytes(note);
    struct stat first {};
    stat(note.c_str(), &first);
    {
        ReadOnlyFolder readOnly(dir / "notes");
        ASSERT_TRUE(readOnly.locked());
        focusTextArea(window);
        shell("xdotool type --delay 20 ' and more'");
        // The tick goes on failing, and goes on; the same failure is
        // reported once, not every 3 s.
        EXPECT_TRUE(waitUntil([&] { return countOf(program.errors(), "scrivlet: autosave: cannot write") >= 1; }, 10s))
            << program.errors();
        std::this_thread::sleep_for(7s);
        EXPECT_EQ(countOf(program.errors(), "scrivlet: autosave: cannot write"), 1u) << program.errors();
        EXPECT_EQ(readBytes(note), before);
        struct stat still {};
        stat(note.c_str(), &still);
        EXPECT_EQ(still.st_ino, first.st_ino);
        EXPECT_EQ(namesIn(dir / "notes"), std::vector<std::string>{"ro.scrvlt"});
    }
    EXPECT_TRUE(waitUntil([&] { return holdsContent(note, "start! and more\n"); }, 10s)) << readBytes(note);
    // Every autosave failure is one line naming the file and the cause.
    const std::string errors = program.errors();
    EXPECT_EQ(linesAbout(errors, "autosave"),
              countOf(errors, "scrivlet: autosave: cannot write " + note.string() +
                                  ": cannot create a temporary file in "))
        << errors;
    EXPECT_TRUE(program.running());
}

TEST(SaveFaults, AFailedOpenLeavesTheWindowAndItsBinding)
{
    const ProgramCopy copy;
    const fs::path &dir = copy.path;
    const fs::path mine = dir / "notes" / "mine.scrvlt";
    const fs::path broken = dir / "notes" / "broken.scrvlt";
    writeBytes(mine, noteOf("alpha"));
    const std::string brokenBytes = "<content>\nother\n\n</content>\n\n<style>\n[['1.0', 'end', ()]\n</style>";
    writeBytes(broken, brokenBytes);
    Program program({mine.string()}, {}, dir);
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    ASSERT_TRUE(dismissMessage(program));
    focusTextArea(window);
    shell("xdotool key ctrl+End");
    shell("xdotool type --delay 20 '!'");
    ASSERT_TRUE(waitUntil([&] { return holdsContent(mine, "alpha!\n"); })) << program.errors();

    // Open Note from the menu. F10 posts it; its twelve entries are of one
    // height and its two separators of half that, so "Open Note", after
    // five entries and a separator, is centred six entries down.
    focusTextArea(window);
    shell("xdotool key F10");
    std::string menu;
    ASSERT_TRUE(waitUntil([&] { return !(menu = shell("xdotool search --onlyvisible --class Menu 2>/dev/null | head -n1")).empty(); }));
    std::smatch size;
    const std::string geometry = shell("xdotool getwindowgeometry " + menu);
    ASSERT_TRUE(std::regex_search(geometry, size, std::regex(R"(Geometry: (\d+)x(\d+))"))) << geometry;
    const int entry = std::stoi(size[2]) / 13;
    shell("xdotool mousemove --window " + menu + " --sync 60 " + std::to_string(6 * entry) + " click 1");
    const std::string dialog = "xdotool search --onlyvisible --name '^Choose a note:$'";
    ASSERT_TRUE(waitUntil([&] { return !shell(dialog).empty(); })) << program.errors();
    shell(dialog + " windowactivate --sync");
    shell("xdotool type --delay 10 " + shellQuote(broken.string()));
    shell("xdotool key Return");
    ASSERT_TRUE(waitUntil([&] { return program.errors().find("cannot open note " + broken.string()) != std::string::npos; }))
        << program.errors();
    // The failure shows on screen too.
    ASSERT_TRUE(dismissMessage(program)) << program.errors();

    focusTextArea(window);
    shell("xdotool key ctrl+End");
    shell("xdotool type --delay 20 ' beta'");
    EXPECT_TRUE(waitUntil([&] { return holdsContent(mine, "alpha! beta\n"); })) << readBytes(mine);
    EXPECT_EQ(readBytes(broken), brokenBytes);
    EXPECT_EQ(linesAbout(program.errors(), "broken.scrvlt"), 1u) << program.errors();
    EXPECT_TRUE(program.running());
}

TEST(SaveFaults, ANoteThatCannotBeOpenedAtStartUpLeavesAnEmptyUnboundWindow)
{
    struct Case {
        const char *file;
        const char *bytes;  // nullptr: no such file
        const char *failed;  // the message: this, the file's absolute path, then `why`
        const char *why;
    };
    const Case cases[] = {
        {"missing.scrvlt", nullptr, "scrivlet: cannot read ", ": No such file"},
        {"broken.scrvlt", "<images>\n[['./res/cache_images_/nowhere', 'end', 'image1']]\n</images>",
         "scrivlet: cannot open note ", ": picture 1"},
        {"escape.scrvlt", "<images>\n[['/etc/picture', '1.0', 'image1']]\n</images>", "scrivlet: cannot open note ",
         ": picture 1"},
    };
    std::vector<ProgramCopy> copies(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].bytes) writeBytes(copies[i].path / "notes" / cases[i].file, cases[i].bytes);
    std::vector<std::unique_ptr<Program>> programs;
    for (size_t i = 0; i < std::size(cases); ++i)
        programs.push_back(std::make_unique<Program>(std::vector<std::string>{std::string("notes/") + cases[i].file},
                                                     std::vector<std::string>{}, copies[i].path));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        Program &program = *programs[i];
        ASSERT_FALSE(program.window().empty()) << program.errors();
        // Named from where the program was started, shown as the file it is.
        const std::string message =
            cases[i].failed + (copies[i].path / "notes" / cases[i].file).string() + cases[i].why;
        EXPECT_TRUE(waitUntil([&] { return program.errors().find(message) != std::string::npos; }))
            << program.errors();
        EXPECT_EQ(linesAbout(program.errors(), cases[i].file), 1u) << program.errors();
    }
    // Unbound: no tick writes anything, even once it has come round.
    std::this_thread::sleep_for(3500ms);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_TRUE(programs[i]->running());
        if (cases[i].bytes) EXPECT_EQ(readBytes(copies[i].path / "notes" / cases[i].file), cases[i].bytes);
        EXPECT_EQ(namesIn(copies[i].path / "notes").size(), cases[i].bytes ? 1u : 0u);
    }
    programs.clear();
}
