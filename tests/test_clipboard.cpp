// Copy and paste on the real program with real keys, with xclip as the
// other program on the clipboard: the formatting and the pictures travel
// within a note, to another note window (another process) and to and from
// other programs; what cannot be pasted is said, and the note stays.
#include "note/widgets.hpp"
#include "storage/note_format.hpp"
#include "tests/support/picture_files.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace picture_files;

// Drives the running program with xdotool key presses and judges it from outside: by the note's
// file parsed back from disk, by the pictures in the cache directory, and by what xclip reads from
// the selections. The notes are written into a private copy of the program directory before a
// Program opens them, and keys go out once openForTyping has returned a window. The results appear
// in another process, so the tests poll with waitUntil, and the lambda keeps the last parsed note
// for the exact checks after it. When xclip plays the other program, the fixture records its
// process so that TearDown can end it.
constexpr const char *pictureStem = "./res/cache_images_/2020_01_02_030405";

// A note of "plain bold end" with "bold" bold and a picture before "end".
std::string boldAndPictureNote()
{
    // Columns count from 0: "plain " fills 0 to 5, "bold" 6 to 9, the space is 10, so a picture at
    // 1.11 stands right before "end". The tests derive their expected indices from these.
    return writeNoteText(NoteDocument{"plain bold end",
                                      {{"1.0", "1.6", {""}}, {"1.6", "1.10", {"bold"}}, {"1.10", "end", {""}}},
                                      {{pictureStem, "1.11", "image1"}},
                                      "accentyellow()"});
}

std::string plainNote(const std::string &text)
{
    return writeNoteText(NoteDocument{text, {{"1.0", "end", {""}}}, {}, "accentyellow()"});
}

// The note as its file holds it now.
NoteDocument saved(const fs::path &note)
{
    // A file that cannot be read or parsed at this moment gives an empty document instead of
    // ending the test, so a waitUntil around this call simply tries again. The awaited condition
    // must therefore be one that an empty document does not meet.
    try {
        return parseNoteText(readBytes(note)).document;
    } catch (const std::exception &) {
        return {};
    }
}

// True when some run from `start` to `end` carries `tag`.
bool hasRun(const NoteDocument &document, const std::string &start, const std::string &end, const std::string &tag)
{
    // Both ends must match exactly: a bold run 1.6 to 1.10 is not found when asked for as 1.6 to
    // 1.9. Further tags on the run do no harm.
    return std::any_of(document.runs.begin(), document.runs.end(), [&](const StyleRun &run) {
        return run.start == start && run.end == end && std::find(run.tags.begin(), run.tags.end(), tag) != run.tags.end();
    });
}

// Width of a PNG from its header.
unsigned pngWidth(const std::string &png)
{
    // The signature takes 8 bytes and the first chunk's length and type 8 more, so width is at 16
    // to 19 and height at 20 to 23.
    if (png.size() < 24) return 0;
    // The width is stored high byte first: 410 is 00 00 01 9A, which gives 1 << 8 | 154. Without
    // the uint8_t casts a byte such as 9A would turn negative where char is signed and set all the
    // higher bits.
    return unsigned(uint8_t(png[16])) << 24 | unsigned(uint8_t(png[17])) << 16 | unsigned(uint8_t(png[18])) << 8 |
           uint8_t(png[19]);
}

class ClipboardTest : public ::testing::Test {
protected:
    // The directory copy comes first because cache() is built from dir_. The picture's file name
    // must match pictureStem, or the first note would name a picture that is not there and
    // newPictures would count this one as new.
    void SetUp() override
    {
        startVips();
        dir_ = copyProgramDirectory();
        fs::create_directories(cache());
        picture_ = std::string();
        void *buffer = nullptr;
        size_t size = 0;
        // libvips allocates the buffer and hands it over, so the bytes are copied into picture_
        // and the buffer is released with g_free. The width of 60 is what the paste test looks for
        // again.
        pattern(60, 40).write_to_buffer(".png", &buffer, &size);
        picture_.assign(static_cast<const char *>(buffer), size);
        g_free(buffer);
        writeBytes(cache() / "2020_01_02_030405.png", picture_);
    }
    void TearDown() override
    {
        // SIGKILL also ends an owner that a test has stopped with SIGSTOP; a SIGTERM would stay
        // pending until the process was continued.
        for (pid_t pid : owners_) kill(pid, SIGKILL);
        // With an error code, remove_all reports a failure to delete there instead of throwing out
        // of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path cache() const { return dir_ / "res" / "cache_images_"; }
    fs::path note(const std::string &name) const { return dir_ / "notes" / name; }

    // The cached pictures other than the one the first note names.
    std::vector<fs::path> newPictures() const
    {
        std::vector<fs::path> found;
        for (const auto &entry : fs::directory_iterator(cache()))
            if (entry.path().filename() != "2020_01_02_030405.png") found.push_back(entry.path());
        return found;
    }

    // xclip as the clipboard's owner, with `bytes` as `type`, until the test ends.
    void offerFromXclip(const std::string &type, const std::string &bytes)
    {
        // The number of owners so far keeps the file names apart when a test offers more than
        // once.
        const fs::path file = dir_ / ("offered." + std::to_string(owners_.size()));
        writeBytes(file, bytes);
        // With -quiet xclip stays in the foreground, so $! is the process that really owns the
        // clipboard; otherwise it would fork and the recorded pid would be that of a parent
        // already gone. The redirections leave the pid as the sole output to parse.
        const std::string pid = shell("xclip -quiet -selection clipboard -t " + shellQuote(type) + " -i " +
                                      shellQuote(file.string()) + " >/dev/null 2>&1 & echo $!");
        owners_.push_back(pid_t(std::stol(pid)));
        // Owned once xclip answers for it.
        ASSERT_TRUE(waitUntil([&] {
            // TARGETS is the list of types an owner offers, so finding the type there shows that
            // this xclip has taken over.
            return shell("xclip -o -selection clipboard -t TARGETS 2>/dev/null").find(type) != std::string::npos;
        }));
    }

    fs::path dir_;
    std::string picture_;
    // In order of offering, so back() is the latest owner.
    std::vector<pid_t> owners_;
};

TEST_F(ClipboardTest, BoldAndPictureArriveInTheSameNoteAndInAnotherWindow)
{
    writeBytes(note("a.scrvlt"), boldAndPictureNote());
    writeBytes(note("b.scrvlt"), plainNote("other"));
    Program first({note("a.scrvlt").string()}, {}, dir_);
    const std::string window = openForTyping(first);
    ASSERT_FALSE(window.empty()) << first.errors();
    // The first line, picture and all.
    shell("xdotool key ctrl+Home shift+End ctrl+c ctrl+End Return ctrl+v");
    NoteDocument document;
    // The text does not contain the picture, so the number of pictures has to be awaited as well.
    EXPECT_TRUE(waitUntil([&] {
        document = saved(note("a.scrvlt"));
        return document.text == "plain bold end\nplain bold end" && document.pictures.size() == 2;
    })) << readBytes(note("a.scrvlt")) << first.errors();
    EXPECT_TRUE(hasRun(document, "2.6", "2.10", "bold")) << readBytes(note("a.scrvlt"));
    ASSERT_EQ(document.pictures.size(), 2u);
    EXPECT_EQ(document.pictures[1].index, "2.11");
    // The pasted picture gets a file of its own rather than sharing the one it was copied from.
    EXPECT_NE(document.pictures[1].stem, pictureStem);
    ASSERT_EQ(newPictures().size(), 1u);
    EXPECT_EQ(pngWidth(readBytes(newPictures()[0])), 60u);

    // Another note window, another process, while the first holds the clipboard.
    Program second({note("b.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(second).empty()) << second.errors();
    shell("xdotool key ctrl+v");
    EXPECT_TRUE(waitUntil([&] {
        document = saved(note("b.scrvlt"));
        return document.text == "otherplain bold end" && document.pictures.size() == 1;
    })) << readBytes(note("b.scrvlt")) << second.errors();
    // "other" puts five characters in front: 6 to 10 becomes 11 to 15, and the picture moves from
    // 11 to 16.
    EXPECT_TRUE(hasRun(document, "1.11", "1.15", "bold")) << readBytes(note("b.scrvlt"));
    ASSERT_EQ(document.pictures.size(), 1u);
    EXPECT_EQ(document.pictures[0].index, "1.16");
    // Both windows run in the same directory and so share one cache: one new file from each paste.
    EXPECT_EQ(newPictures().size(), 2u);
    EXPECT_EQ(first.errors().find("cannot"), std::string::npos) << first.errors();
    EXPECT_EQ(second.errors().find("cannot"), std::string::npos) << second.errors();
}

TEST_F(ClipboardTest, OtherProgramsGetTheBoldWordAsHtml)
{
    writeBytes(note("a.scrvlt"), boldAndPictureNote());
    Program program({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    // Six steps right pass "plain ", then four with shift select "bold".
    shell("xdotool key ctrl+Home Right Right Right Right Right Right shift+Right shift+Right shift+Right shift+Right "
          "ctrl+c");
    std::string html;
    EXPECT_TRUE(waitUntil([&] {
        html = shell("xclip -o -selection clipboard -t text/html 2>/dev/null");
        return html.find("<b>bold</b>") != std::string::npos;
    })) << html;
    // Without a type xclip asks for plain text, which must come without any markup.
    EXPECT_EQ(shell("xclip -o -selection clipboard 2>/dev/null"), "bold");
    EXPECT_NE(shell("xclip -o -selection clipboard -t TARGETS").find("application/x-scrivlet-note"), std::string::npos);
}

TEST_F(ClipboardTest, ALargeCopyReachesOtherProgramsWhole)
{
    // Three megabytes of text, more than one piece of a transfer (INCR).
    std::string text;
    // Numbered lines make a lost, repeated or swapped piece show up in the comparison.
    for (int line = 0; text.size() < 3'000'000; ++line) text += "line " + std::to_string(line) + " of a long note\n";
    text += "last";
    writeBytes(note("a.scrvlt"), plainNote(text));
    Program program({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    shell("xdotool key ctrl+Home ctrl+shift+End ctrl+c");
    std::string copied;
    // The copy is kept outside the lambda so that a failure prints its size instead of megabytes
    // of text.
    EXPECT_TRUE(waitUntil([&] { return (copied = shell("xclip -o -selection clipboard 2>/dev/null")) == text; }))
        << copied.size();
    const std::string html = shell("xclip -o -selection clipboard -t text/html 2>/dev/null");
    EXPECT_NE(html.find("line 0 of a long note<br>line 1 of"), std::string::npos);
    EXPECT_NE(html.find("last</body></html>"), std::string::npos);
}

TEST_F(ClipboardTest, TheMiddleClickPastesTheSelectedBoldWordFromAnotherWindow)
{
    writeBytes(note("a.scrvlt"), boldAndPictureNote());
    writeBytes(note("b.scrvlt"), plainNote("other"));
    Program first({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(first).empty()) << first.errors();
    // Selecting is enough: PRIMARY holds the bold word.
    shell("xdotool key ctrl+Home Right Right Right Right Right Right shift+Right shift+Right shift+Right shift+Right");
    std::string html;
    EXPECT_TRUE(waitUntil([&] {
        html = shell("xclip -o -selection primary -t text/html 2>/dev/null");
        return html.find("<b>bold</b>") != std::string::npos;
    })) << html;
    // Another window takes the keyboard; the selection stays the first's.
    Program second({note("b.scrvlt").string()}, {}, dir_);
    const std::string target = openForTyping(second);
    ASSERT_FALSE(target.empty()) << second.errors();
    // Not where the pointer already is: a move there never ends.
    shell("xdotool mousemove --window " + target + " --sync 170 130 click 2");
    NoteDocument document;
    EXPECT_TRUE(waitUntil([&] {
        document = saved(note("b.scrvlt"));
        return document.text == "otherbold";
    })) << readBytes(note("b.scrvlt")) << second.errors();
    // Five characters of "other" come first, so the four of "bold" run from 1.5 to 1.9.
    EXPECT_TRUE(hasRun(document, "1.5", "1.9", "bold")) << readBytes(note("b.scrvlt"));
}

TEST_F(ClipboardTest, APngFromAnotherProgramGoesIntoTheNoteAndTheCache)
{
    writeBytes(note("a.scrvlt"), plainNote("shot: "));
    void *buffer = nullptr;
    size_t size = 0;
    // Noise does not compress: the PNG stays larger than one piece.
    vips::VImage noise = vips::VImage::gaussnoise(1000, 800, vips::VImage::option()->set("sigma", 80.0));
    // Joining the noise with its two mirrored copies makes three different bands, a colour
    // picture; the cast brings the values into 0 to 255.
    noise.bandjoin({noise.fliphor(), noise.flipver()}).cast(VIPS_FORMAT_UCHAR).write_to_buffer(".png", &buffer, &size);
    const std::string shot(static_cast<const char *>(buffer), size);
    g_free(buffer);
    // Larger than xclip hands over in one piece (about 1 MB under Xvfb): it
    // comes in pieces (INCR).
    ASSERT_GT(shot.size(), 1'000'000u);
    offerFromXclip("image/png", shot);

    Program program({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    shell("xdotool key ctrl+v");
    NoteDocument document;
    EXPECT_TRUE(waitUntil([&] {
        document = saved(note("a.scrvlt"));
        return document.pictures.size() == 1;
    })) << readBytes(note("a.scrvlt")) << program.errors();
    ASSERT_EQ(document.pictures.size(), 1u);
    // "shot: " is six characters long, so the picture lands at column 6, the end of the text.
    EXPECT_EQ(document.pictures[0].index, "1.6");
    EXPECT_EQ(document.text, "shot: ");
    // Shrunk into the box, one file in the cache, nothing left beside it.
    ASSERT_EQ(newPictures().size(), 1u) << program.errors();
    EXPECT_EQ(pngWidth(readBytes(newPictures()[0])), 410u);
    // The note names a picture by its path without the extension, so the two stems must agree.
    EXPECT_EQ(fs::path(document.pictures[0].stem).filename(), newPictures()[0].stem());
}

TEST_F(ClipboardTest, HtmlFromAnotherProgramMapsOntoTheNotesTags)
{
    writeBytes(note("a.scrvlt"), plainNote(""));
    // The script goes with its contents, while the coloured span loses its colour and keeps its
    // word. In the resulting "bo it site red" the words start at columns 0, 3, 6 and 11.
    offerFromXclip("text/html", "<meta charset=\"utf-8\"><b>bo</b> <i>it</i> <a href=\"https://example.org\">site</a>"
                                "<script>alert(1)</script> <span style=\"color:red\">red</span>");
    Program program({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    shell("xdotool key ctrl+v");
    NoteDocument document;
    EXPECT_TRUE(waitUntil([&] {
        document = saved(note("a.scrvlt"));
        return document.text == "bo it site red";
    })) << readBytes(note("a.scrvlt")) << program.errors();
    EXPECT_TRUE(hasRun(document, "1.0", "1.2", "bold")) << readBytes(note("a.scrvlt"));
    EXPECT_TRUE(hasRun(document, "1.3", "1.5", "italic")) << readBytes(note("a.scrvlt"));
    EXPECT_TRUE(hasRun(document, "1.6", "1.10", "link")) << readBytes(note("a.scrvlt"));
}

TEST_F(ClipboardTest, HtmlInThousandsOfPiecesGoesIn)
{
    writeBytes(note("a.scrvlt"), plainNote(""));
    std::string html;
    // The plain "b" keeps neighbouring bold letters from joining into one run, so 1,500 rounds
    // make 3,000 separate pieces of one character each. The last bold "a" is at column 2998.
    for (int i = 0; i < 1'500; ++i) html += "<b>a</b>b";
    offerFromXclip("text/html", html);
    Program program({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    shell("xdotool key ctrl+v");
    NoteDocument document;
    EXPECT_TRUE(waitUntil([&] { return (document = saved(note("a.scrvlt"))).text.size() == 3'000; },
                          std::chrono::seconds(60)))
        << document.text.size() << program.errors();
    EXPECT_TRUE(hasRun(document, "1.2998", "1.2999", "bold"));
}

TEST_F(ClipboardTest, AnUnreadablePictureIsSaidAndTheNoteStays)
{
    writeBytes(note("a.scrvlt"), plainNote("kept"));
    offerFromXclip("image/png", "This is a shopping list, not a picture.\n");
    Program program({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    shell("xdotool key ctrl+v");
    // The message must be up before Return is sent, since that key is meant to dismiss it. The
    // final text has no line break, which shows that the key did not reach the note.
    EXPECT_TRUE(waitUntil([&] { return !shownMessage().empty(); })) << program.errors();
    EXPECT_TRUE(waitUntil([&] {
        return program.errors().find("cannot paste the picture on the clipboard") != std::string::npos;
    })) << program.errors();
    // A picture that failed to paste must leave no file in the cache.
    EXPECT_TRUE(newPictures().empty());
    shell("xdotool key Return");
    shell("xdotool type --delay 20 ' still here'");
    EXPECT_TRUE(waitUntil([&] { return saved(note("a.scrvlt")).text == "kept still here"; }))
        << readBytes(note("a.scrvlt"));
}

TEST_F(ClipboardTest, AnOwnerThatStopsAnsweringIsSaidAndTheNoteStays)
{
    writeBytes(note("a.scrvlt"), plainNote("kept"));
    offerFromXclip("text/html", "<b>never</b>");
    // The owner still holds the clipboard but answers no more.
    kill(owners_.back(), SIGSTOP);
    // The owner was stopped after offerFromXclip had seen it answer, so the program finds an owner
    // on the clipboard and waits for data that does not come.
    Program program({note("a.scrvlt").string()}, {}, dir_);
    ASSERT_FALSE(openForTyping(program).empty()) << program.errors();
    shell("xdotool key ctrl+v");
    EXPECT_TRUE(waitUntil([&] { return !shownMessage().empty(); })) << program.errors();
    EXPECT_TRUE(waitUntil([&] {
        return program.errors().find("cannot paste from the clipboard: the program that holds it did not answer") !=
               std::string::npos;
    })) << program.errors();
    shell("xdotool key Return");
    shell("xdotool type --delay 20 ' still here'");
    EXPECT_TRUE(waitUntil([&] { return saved(note("a.scrvlt")).text == "kept still here"; }))
        << readBytes(note("a.scrvlt"));
}

}  // namespace
