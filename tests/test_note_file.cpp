// The note file's own operations, without a window: reading a note with
// the identity its file had, saving over it or beside it, and what a file
// that is no note, or cannot be read, gives.
#include "storage/note_file.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <functional>
#include <regex>

namespace fs = std::filesystem;

namespace {

std::string failureOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "(no failure)";
}

class NoteFileTest : public ::testing::Test {
protected:
    const ScratchProgramDir dir_;
    const fs::path file_ = dir_.path() / "notes" / "n.scrvlt";
};

}  // namespace

TEST_F(NoteFileTest, ANoteIsReadWithTheIdentityItsFileHad)
{
    const std::string written =
        writeNoteText({"hello\n", {{"1.0", "1.2", {"bold"}}, {"1.2", "end", {""}}}, {}, "accentblue()"});
    writeBytes(file_, written);
    const ReadNote note = readNote(file_.string());
    EXPECT_EQ(note.identity, platform::fileIdentity(file_));
    EXPECT_TRUE(note.file.isNote);
    EXPECT_EQ(note.file.document.text, "hello");
    EXPECT_EQ(note.file.document.themeLine, "accentblue()");
    // Opened and left alone, the note writes back as its file is.
    EXPECT_EQ(note.shownText, written);
}

// An open does not bring a saved selection back, so the note as shown has
// none: its runs close up where the selection was.
TEST_F(NoteFileTest, WhatTheNoteShowsHasNoSelection)
{
    writeBytes(file_, writeNoteText({"hello\n",
                                     {{"1.0", "1.2", {"bold"}}, {"1.2", "1.4", {"bold", "sel"}}, {"1.4", "1.5", {"sel"}},
                                      {"1.5", "end", {""}}},
                                     {},
                                     "accentblue()"}));
    EXPECT_EQ(readNote(file_.string()).shownText,
              writeNoteText({"hello\n",
                             {{"1.0", "1.4", {"bold"}}, {"1.4", "1.5", {""}}, {"1.5", "end", {""}}},
                             {},
                             "accentblue()"}));
}

TEST_F(NoteFileTest, AFileChangedElsewhereIsKeptAndTheNoteGoesIntoACopyBesideIt)
{
    writeBytes(file_, "first");
    const SavedNote saved = saveNoteFile(file_.string(), "second", platform::fileIdentity(file_));
    EXPECT_FALSE(saved.conflictCopy);
    EXPECT_EQ(saved.path, file_.string());
    EXPECT_EQ(saved.identity, platform::fileIdentity(file_));
    EXPECT_EQ(readBytes(file_), "second");

    writeBytes(file_, "written elsewhere");
    const SavedNote copy = saveNoteFile(file_.string(), "third", saved.identity);
    EXPECT_TRUE(copy.conflictCopy);
    EXPECT_EQ(readBytes(file_), "written elsewhere");
    EXPECT_EQ(fs::path(copy.path).parent_path(), file_.parent_path());
    const std::string name = fs::path(copy.path).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(n \(conflict \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\)\.scrvlt)")))
        << name;
    EXPECT_EQ(readBytes(copy.path), "third");
    EXPECT_EQ(copy.identity, platform::fileIdentity(copy.path));
}

TEST_F(NoteFileTest, ATextFileWithoutMarkersIsNoNote)
{
    writeBytes(file_, "shopping\n- milk\n");
    const ReadNote note = readNote(file_.string());
    EXPECT_FALSE(note.file.isNote);
    EXPECT_EQ(note.file.document.text, "shopping\n- milk\n");
    EXPECT_TRUE(note.shownText.empty());
}

TEST_F(NoteFileTest, AFileThatCannotBeReadOrShownSaysWhichAndWhy)
{
    const std::string missing = failureOf([&] { readNote(file_.string()); });
    EXPECT_EQ(missing.rfind("cannot read " + file_.string() + ": ", 0), 0u) << missing;

    writeBytes(file_, "<content>\nx\n\n</content>\n\n<style>\n[['1.0', 'insert', ('bold',)]]\n</style>");
    EXPECT_EQ(failureOf([&] { readNote(file_.string()); }),
              "cannot open note " + file_.string() + ": style section: run 1: \"insert\" is not a line.column index");
}
