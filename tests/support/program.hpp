// Test support: the real program, started as its own process in a scratch
// copy of the program directory, and the X tools that drive it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

// Runs a command line through /bin/sh (test side only) and returns its
// standard output, trimmed of a final line end.
std::string shell(const std::string &command, int *exitCode = nullptr);

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Quotes a word for /bin/sh.
std::string shellQuote(const std::string &word);

class Program {
public:
    // Copies the built program directory to a scratch folder and starts the
    // executable there with `args`; `environment` entries ("NAME=value") are
    // added to the inherited environment.
    explicit Program(std::vector<std::string> args = {},
                     std::vector<std::string> environment = {},
                     std::optional<std::filesystem::path> directory = std::nullopt);
    // Starts `command` (an executable, then its arguments) from
    // `workingDirectory`, which also keeps the process's output; the
    // directory is the caller's.
    Program(const std::vector<std::string> &command, const std::filesystem::path &workingDirectory,
            std::vector<std::string> environment);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path &directory() const { return dir_; }
    // The X id of the mapped note window of this process (waits for it);
    // empty if none appears.
    std::string window(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits for the process to end; returns its exit code, or nullopt on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool running();
    std::string errors() const;  // what the process wrote to stderr so far
    std::string output() const;  // what it wrote to stdout so far

private:
    void start(std::vector<std::string> command, const std::vector<std::string> &environment);

    std::filesystem::path dir_;
    std::filesystem::path config_;  // the run's own XDG_CONFIG_HOME, when the test named none
    bool ownsDir_ = false;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// The X id of a note's message box (titled " ") on the screen, or empty.
std::string shownMessage();

// The open message comes first at start-up; Return, typed into it once it
// has the keyboard, dismisses it. False when no message came or it stayed.
bool dismissMessage(Program &program);

// Gives the note window the keyboard, the cursor in the text area.
void focusTextArea(const std::string &window);
// The note's whole text as the window shows it, read as a user would:
// everything selected, then the selection read; the cursor then goes to the
// end of the text.
std::string shownText(const std::string &window);
// The program started on a note: its window once the open message is
// dismissed and the cursor is at the end of the text; empty when either
// did not come.
std::string openForTyping(Program &program);

// Builds a note window in-process (in a scratch program directory), runs
// `measure` on it, and takes it down again: where the real program's
// widgets lie, since it lays out the same.
void measureNoteWindow(const std::function<void()> &measure);

// Brings the real program's note window `window` to the front and clicks
// the centre of `widget` (a widget path of the note window). Where that
// lies is measured once on a note window built in-process: the real
// program lays out the same.
void clickIn(const std::string &window, const char *widget);

// Runs "Clear Cache" from the window's menu, with the keyboard and the
// pointer as a user would. False when a menu did not show.
bool clearCacheFromMenu(const std::string &window);

// A whole file's bytes; an unreadable file reads as empty.
std::string readBytes(const std::filesystem::path &file);
void writeBytes(const std::filesystem::path &file, const std::string &bytes);

// A scratch copy of the built program directory (executable included).
std::filesystem::path copyProgramDirectory();

// A scratch program directory with a note in it (not yet written),
// removed however the test ends.
struct NoteCopy {
    std::filesystem::path dir = copyProgramDirectory();
    std::filesystem::path note = dir / "notes" / "note.scrvlt";
    NoteCopy() = default;
    NoteCopy(const NoteCopy &) = delete;
    NoteCopy &operator=(const NoteCopy &) = delete;
    ~NoteCopy()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};
