// Test support: a note window built in-process (without its event loop),
// in a scratch copy of the program directory.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Makes a scratch program directory (images, empty cache and notes folders)
// and makes it the program's; removes it when destroyed.
class ScratchProgramDir {
public:
    ScratchProgramDir();
    ~ScratchProgramDir();
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Builds a note window in a new interpreter, as start-up builds it but
// without its timers, and makes it the one noteWindow() gives.
NoteWindow &buildTestWindow(const char *argv0 = "scrivlet-tests");
// The note window the test built last; its interpreter is the current one.
NoteWindow &noteWindow();

class NoteWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The text area, read through Tk.
    static std::string text(const char *from = "1.0", const char *to = "end-1c");
    static void setText(const std::string &text);
    static void select(const std::string &first, const std::string &last);
    static std::vector<std::string> tagNamesAt(const std::string &index);
    static std::vector<std::string> tagRanges(const std::string &tag);
    static std::string cget(const std::string &widget, const std::string &option);
    // Runs every pending event and idle task.
    static void update();

    std::unique_ptr<ScratchProgramDir> dir_;
};

// Words of a Tcl list, as UTF-8 strings.
std::vector<std::string> strings(const tk::Obj &list);
