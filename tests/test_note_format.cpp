// The note file format: the writer and the style runs of a real text area,
// the reader, applying runs, the encodings, and hostile files.
#include "app/accent_themes.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "app/text_area.hpp"
#include "storage/note_format.hpp"
#include "note/note_window.hpp"
#include "tests/support/fixture.hpp"
#include "tests/tag_walk.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using NoteFormatTest = NoteWindowTest;

// Path of the text widget. The helpers below pass it as the first word of a tk::call, where Tk
// takes it as the widget's own command.
const char *const notes = widgets::notes;

// A note whose first line reads "Buy milk" with "milk" in bold, whose
// second line holds one picture, under the green theme.
const std::string workedExample =
    "<content>\n"
    "Buy milk\n"
    "\n"
    "\n"
    "</content>\n"
    "\n"
    "<style>\n"
    "[['1.0', '1.4', ()], ['1.4', '1.8', ('bold',)], ['1.8', 'end', ('',)]]\n"
    "</style>\n"
    "\n"
    "<images>\n"
    "[['./res/cache_images_/2021_05_01_093015123456', '2.0', 'image1']]\n"
    "</images>\n"
    "\n"
    "<colortheme>\n"
    "accentgreen()\n"
    "</colortheme>";

// The style section of workedExample as data; writer and reader tests compare the two, so change
// both together. Columns count from 0 and a run's end is exclusive: "Buy " fills 0 to 3, so "milk"
// is 1.4 up to 1.8. {} is written as () and means no tag, while {""} is written as ('',) and holds
// one empty name.
const std::vector<StyleRun> workedExampleRuns{
    {"1.0", "1.4", {}}, {"1.4", "1.8", {"bold"}}, {"1.8", "end", {""}}};
const std::vector<PictureEntry> workedExamplePictures{
    {"./res/cache_images_/2021_05_01_093015123456", "2.0", "image1"}};

// A name that matches no entry of accentThemes changes nothing and reports nothing, so a misspelt
// theme shows up only when the written theme line is compared.
void useTheme(const std::string &name)
{
    for (const AccentTheme &theme : accentThemes)
        if (theme.name == name) applyAccentTheme(noteWindow(), theme);
}

// Tk appends a suffix to an embedded image's name when the widget already uses that name, and
// returns the name it settled on. The comparison at the end catches that, so callers must pass
// names that are still free. The photo gets a prefix to keep its name apart from the embedded one.
void embedPicture(const std::string &index, const std::string &name)
{
    const std::string photo = "photo_" + name;
    tk::call({"image", "create", "photo", photo, "-width", 6, "-height", 6});
    tk::call({photo, "put", "#65BA5A", "-to", 0, 0, 6, 6});
    EXPECT_EQ(tk::call({notes, "image", "create", index, "-image", photo, "-name", name}).str(), name);
}

void tagAdd(const std::string &tag, const std::string &first, const std::string &last)
{
    tk::call({notes, "tag", "add", tag, first, last});
}

// The text between "<style>\n" and "\n</style>" of a written note.
std::string styleBody(const std::string &written)
{
    // 8 is the length of "<style>\n", seven characters and the line feed. The first opener is
    // taken, so this works only for notes whose own text does not hold one.
    const size_t from = written.find("<style>\n") + 8;
    return written.substr(from, written.find("\n</style>") - from);
}

// The sections of a note file as read; nullopt for a section it does not hold.
std::optional<std::vector<StyleRun>> styleOf(const NoteFile &note)
{
    // An absent section and one that reads as an empty list both leave the vector empty; only the
    // flag tells them apart. Returning an optional lets a single comparison check both.
    if (!note.hasStyle) return std::nullopt;
    return note.document.runs;
}

std::optional<std::vector<PictureEntry>> imagesOf(const NoteFile &note)
{
    if (!note.hasImages) return std::nullopt;
    return note.document.pictures;
}

std::optional<std::string> colorthemeOf(const NoteFile &note)
{
    if (!note.hasColortheme) return std::nullopt;
    return note.document.themeLine;
}

// What an open does with the content and the runs (without pictures).
void loadNote(const NoteFile &note)
{
    // The text has to be in place before the runs are applied: the widget clamps an index to the
    // text it holds, so "1.4" on an empty widget would land somewhere else.
    tk::call({notes, "delete", "1.0", "end"});
    tk::call({notes, "insert", "end", note.document.text});
    if (note.hasStyle) applyStyleRuns(note.document.runs);
}

// Compares through the optionals, so a missing section differs from an empty one. The isNote flag
// is not compared.
void expectSameNote(const NoteFile &actual, const NoteFile &expected, const std::string &what)
{
    EXPECT_EQ(actual.document.text, expected.document.text) << what;
    EXPECT_EQ(styleOf(actual), styleOf(expected)) << what;
    EXPECT_EQ(imagesOf(actual), imagesOf(expected)) << what;
    EXPECT_EQ(colorthemeOf(actual), colorthemeOf(expected)) << what;
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    // Stepping past the replacement keeps its own characters from being matched again; turning
    // "\n" into "\r\n" would otherwise find the same line feed forever. An empty search string
    // must not be passed, as it matches at each position.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// ---- writing ---------------------------------------------------------------

// The writer alone, from a document: no text area, no display.
TEST(NoteWriter, WritesADocumentByteForByte)
{
    // The writer puts one line feed of its own before the closer and strips nothing: "Buy
    // milk\n\n" becomes "Buy milk\n\n\n</content>". The second document is what an empty text area
    // holds, a single line feed.
    const NoteDocument note{"Buy milk\n\n", workedExampleRuns, workedExamplePictures, "accentgreen()"};
    EXPECT_EQ(writeNoteText(note), workedExample);
    EXPECT_EQ(writeNoteText(NoteDocument{"\n", {{"1.0", "end", {}}}, {}, "accentyellow()"}),
              "<content>\n\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[]\n</images>\n\n"
              "<colortheme>\naccentyellow()\n</colortheme>");
}

TEST_F(NoteFormatTest, WorkedExampleIsWrittenByteForByte)
{
    // The text area adds a final line feed to what is set, which makes this the "Buy milk\n\n" of
    // the worked example. Embedding only places the picture in the widget; its path comes from the
    // window's picture entries, so those are filled in by hand.
    setText("Buy milk\n");
    embedPicture("2.0", "image1");
    tagAdd("bold", "1.4", "1.8");
    noteWindow().pictures.entries = workedExamplePictures;
    useTheme("green");
    EXPECT_EQ(writeNoteText(noteWindow()), workedExample);
}

TEST_F(NoteFormatTest, EmptyNote)
{
    // Two empty lines stand in the content: the line feed the text area always ends with and the
    // one the writer adds. With no tag anywhere, the single run is written with (), not ('',).
    EXPECT_EQ(writeNoteText(noteWindow()),
              "<content>\n\n\n</content>\n\n"
              "<style>\n[['1.0', 'end', ()]]\n</style>\n\n"
              "<images>\n[]\n</images>\n\n"
              "<colortheme>\naccentyellow()\n</colortheme>");
}

TEST_F(NoteFormatTest, ThemeLineNamesTheActiveTheme)
{
    // Yellow is what an untouched window writes, so it is placed after other themes to show that
    // it is really switched back to. Taking the rest of the string from the last opener also
    // proves that nothing follows the closer.
    for (const char *name : {"blue", "pink", "yellow", "green"}) {
        useTheme(name);
        const std::string written = writeNoteText(noteWindow());
        EXPECT_EQ(written.substr(written.rfind("<colortheme>\n")),
                  "<colortheme>\naccent" + std::string(name) + "()\n</colortheme>");
    }
}

TEST_F(NoteFormatTest, StyleRunsOfTypicalNotes)
{
    struct Case {
        const char *what;
        std::function<void()> setUp;
        std::string body;
    };
    // A stretch before the first tag is written as (), one where tags have ended as ('',). Names
    // go from lowest to highest priority: a new tag starts on top, so alpha would outrank zeta
    // until "lower" puts it beneath, giving ('alpha', 'zeta'). In the picture row, image1 takes
    // column 1 and pushes "b" to column 2, so code from 1.1 to 1.3 covers both.
    const std::vector<Case> cases{
        {"first character bold", [] { setText("ab"); tagAdd("bold", "1.0", "1.1"); },
         "[['1.0', '1.1', ('bold',)], ['1.1', 'end', ('',)]]"},
        {"tags in priority order", [] {
             setText("abc");
             tagAdd("zeta", "1.0", "1.2");
             tagAdd("alpha", "1.0", "1.1");
             tk::call({notes, "tag", "lower", "alpha", "zeta"});
         },
         "[['1.0', '1.1', ('alpha', 'zeta')], ['1.1', '1.2', ('zeta',)], ['1.2', 'end', ('',)]]"},
        {"a selection", [] { setText("hello"); select("1.1", "1.3"); },
         "[['1.0', '1.1', ()], ['1.1', '1.3', ('sel',)], ['1.3', 'end', ('',)]]"},
        {"tags reaching the end", [] {
             setText("x\ny");
             tagAdd("lowerTag", "2.0", "end");
             tagAdd("upperTag", "1.0", "end");
         },
         "[['1.0', '2.0', ('upperTag',)], ['2.0', 'end', ('lowerTag', 'upperTag')]]"},
        {"pictures take one position", [] {
             setText("ab\n");
             embedPicture("1.1", "image1");
             embedPicture("2.0", "image2");
             tagAdd("code", "1.1", "1.3");
             tagAdd("code", "2.0", "2.1");
         },
         "[['1.0', '1.1', ()], ['1.1', '1.3', ('code',)], ['1.3', '2.0', ('',)], "
         "['2.0', '2.1', ('code',)], ['2.1', 'end', ('',)]]"},
    };
    for (const Case &row : cases) {
        row.setUp();
        EXPECT_EQ(styleBody(writeNoteText(noteWindow())), row.body) << row.what;
    }
}

// Random text with pictures, overlapping tags (some reaching "end"), a
// selection and changed priorities: getTags() and the plain walk agree on
// the whole text and on stretches of it.
TEST_F(NoteFormatTest, StyleRunsMatchThePerCharacterWalk)
{
    // The accented letter and the emoji are several bytes but one character each, so a count of
    // bytes would disagree with the walk. The tag names include an empty one and ones with
    // characters that Tcl treats specially, which have to pass through as plain words.
    const std::vector<std::string> pieces{"a", "b", " ", "\n", "\t", "\xc3\xa9", "\xf0\x9f\x98\x80", "xyz"};
    const std::vector<std::string> tagPool{"bold", "italic", "code", "link", "bullet", "emphColor",
                                           "",     "a b",    "{",    "$x",   "[exec touch /tmp/x]"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Each round is seeded by its number, so the seed in a failure message is enough to repeat
        // that round with the same standard library.
        std::mt19937 random(seed);
        // Gives 0 to count - 1. The count must be at least 1, since 0 - 1 wraps round to the
        // largest size_t.
        const auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
        // The offset may run one past the length, to length + 1; the widget clamps it, so the end
        // of the text is drawn as well. The result is a resolved line.column index.
        const auto position = [&](size_t length) {
            return tk::call({notes, "index", "1.0 + " + std::to_string(pick(length + 2)) + " chars"}).str();
        };

        std::string text;
        const size_t pieceCount = pick(250);
        for (size_t i = 0; i < pieceCount; ++i) text += pieces[pick(pieces.size())];
        setText(text);
        const size_t length = tk::call({notes, "count", "-chars", "1.0", "end"}).toInt();

        // The seed is part of the name because embedPicture fails when Tk has to alter a name, and
        // the numbers start again at 1 in each round.
        for (size_t i = pick(4); i > 0; --i)
            embedPicture(position(length), "image" + std::to_string(seed) + "_" + std::to_string(i));
        // The first position may lie behind the last one; Tk then tags nothing, so some of these
        // calls leave no trace. One call in five reaches "end", which gives runs that stay open to
        // the end of the text.
        for (size_t i = pick(30); i > 0; --i) {
            const std::string first = position(length);
            const std::string last = pick(5) == 0 ? "end" : position(length);
            tagAdd(tagPool[pick(tagPool.size())], first, last);
        }
        if (pick(2)) select(position(length), position(length));
        if (pick(2)) tk::call({notes, "tag", "raise", tagPool[pick(tagPool.size())]});

        EXPECT_EQ(getTags("1.0", "end"), walkTags("1.0", "end")) << "seed " << seed;
        // Stretches may begin in the middle of a tag, or have a start that is not before their
        // end; both functions must give the same answer there too.
        for (int i = 0; i < 3; ++i) {
            const std::string start = position(length), end = pick(4) == 0 ? "end" : position(length);
            EXPECT_EQ(getTags(start, end), walkTags(start, end)) << "seed " << seed << " " << start << " " << end;
        }
    }
}

// ---- reading ---------------------------------------------------------------

TEST(NoteReader, WorkedExampleReadsBack)
{
    const NoteFile note = parseNoteText(workedExample);
    EXPECT_EQ(note.document.text, "Buy milk");
    EXPECT_EQ(styleOf(note), workedExampleRuns);
    EXPECT_EQ(imagesOf(note), workedExamplePictures);
    EXPECT_EQ(colorthemeOf(note), "accentgreen()");
}

TEST(NoteReader, AnyLineEndReadsAsLineFeed)
{
    const NoteFile expected = parseNoteText(workedExample);
    expectSameNote(parseNoteText(replaceAll(workedExample, "\n", "\r\n")), expected, "CR LF");
    expectSameNote(parseNoteText(replaceAll(workedExample, "\n", "\r")), expected, "CR");
    // A CR LF pair counts as one line end and a CR alone as one, so "\r\r\n" is two. With no
    // markers in the text, the trailing line ends stay.
    EXPECT_EQ(parseNoteText("a\r\r\nb\r\n\r").document.text, "a\n\nb\n\n");
}

TEST(NoteReader, FindsSections)
{
    // The theme section is used for these rows because its body is handed back as text, without
    // being parsed, so a row shows exactly where the body was cut. nullopt means no section was
    // found.
    struct Case {
        const char *what;
        std::string text;
        std::optional<std::string> body;
    };
    // The opener includes the line feed after it and the closer the one before it, and the two
    // cannot share one: "<colortheme>\n</colortheme>" has no section. The last opener that still
    // has a closer behind it is chosen, and its body runs to the last closer. That is why a
    // cut-off second section falls back to A, and why a stray closer can end up inside the body.
    const std::vector<Case> cases{
        {"one section", "<colortheme>\nX\n</colortheme>", "X"},
        {"empty body", "<colortheme>\n\n</colortheme>", ""},
        {"the opener's line end is not the closer's", "<colortheme>\n</colortheme>", std::nullopt},
        {"markers inside lines, text after the closer", "a<colortheme>\nX\n</colortheme>tail\n", "X"},
        {"the last opener with a closer after it",
         "<colortheme>\nA\n</colortheme>\n<colortheme>\nB\n</colortheme>", "B"},
        {"a last opener without a closer", "<colortheme>\nA\n</colortheme>\n<colortheme>\nB", "A"},
        {"up to the last closer", "<colortheme>\nA\n</colortheme>x\n</colortheme>", "A\n</colortheme>x"},
        {"closer before opener", "\n</colortheme>\n<colortheme>\n", std::nullopt},
        {"opener without its line end", "<colortheme>X\n</colortheme>", std::nullopt},
        {"closer without its line end", "<colortheme>\nX</colortheme>", std::nullopt},
        {"CR LF line ends", "<colortheme>\r\nX\r\n</colortheme>", "X"},
        {"any other theme body is kept as it is", "<colortheme>\naccentred()\n</colortheme>", "accentred()"},
    };
    for (const Case &row : cases) EXPECT_EQ(colorthemeOf(parseNoteText(row.text)), row.body) << row.what;
}

// Content is cut in two ways. A text laid out as the writer does it is sliced exactly, so markers
// typed into the note survive. Any other text has its markers removed one kind after another,
// which can also take out marker text that belonged to the note.
TEST(NoteReader, CutsOutTheContent)
{
    struct Case {
        const char *what;
        std::string text;
        std::string content;
    };
    // Removal drops everything from the first <style>, then each <content> with its line feed in
    // one pass, then each </content> that has two line feeds after it, together with the line
    // feeds before it. For "a\n<content>\n</content>\n\nb" the opener goes first and leaves
    // "a\n</content>\n\nb", from which the closer step makes "ab". The last two rows each miss one
    // condition for the exact slice, so they are cut at the first <style>.
    const std::vector<Case> cases{
        {"empty file", "", ""},
        {"no markers", "hello\nworld\n", "hello\nworld\n"},
        {"written note", "<content>\nabc\n\n</content>\n\n<style>\n[]\n</style>", "abc"},
        {"trailing empty lines go", "<content>\nabc\n\n\n\n\n</content>\n\n", "abc"},
        {"everything from the first <style> goes", "x<style>y\n<style>\n[]\n</style>", "x"},
        {"a line ending in <content> joins the next", "a<content>\nb", "ab"},
        {"<content> without a line end stays", "a<content>b", "a<content>b"},
        {"</content> and an empty line go with the line ends before them", "a\n\n\n</content>\n\nb", "ab"},
        {"</content> needs two line ends", "a\n</content>\nb", "a\n</content>\nb"},
        {"several closers", "</content>\n\n\n</content>\n\nz", "z"},
        {"one pass over the openers", "a<cont<content>\nent>\nb", "a<content>\nb"},
        {"the openers go before the closers", "a\n<content>\n</content>\n\nb", "ab"},
        {"CR LF line ends", "<content>\r\na\r\n\r\n</content>\r\n\r\n", "a"},
        // Laid out as the writer lays it out: the exact slice between the
        // first line and the closer before the style section in use.
        {"written note holding <style>", "<content>\n<style> p {}\nafter\n\n</content>\n\n<style>\n[]\n</style>",
         "<style> p {}\nafter"},
        {"written note holding marker lines",
         "<content>\nx<content>\n</content>\n\ny\n\n</content>\n\n<style>\n[]\n</style>\n\n<images>\n[]\n</images>",
         "x<content>\n</content>\n\ny"},
        {"written note holding a whole style section",
         "<content>\n<style>\n[]\n</style>\n\n</content>\n\n<style>\n[]\n</style>", "<style>\n[]\n</style>"},
        {"written note with CR LF holding <style>",
         "<content>\r\na<style>b\r\n\r\n</content>\r\n\r\n<style>\r\n[]\r\n</style>", "a<style>b"},
        {"closer not right before the style section", "<content>\na<style>b\n\n</content>\n\nx<style>\n[]\n</style>",
         "a"},
        {"first line not <content>", " <content>\na<style>b\n\n</content>\n\n<style>\n[]\n</style>", " a"},
    };
    for (const Case &row : cases) EXPECT_EQ(parseNoteText(row.text).document.text, row.content) << row.what;
}

TEST(NoteReader, FileWithoutMarkersIsContentOnly)
{
    // Without markers nothing is trimmed: the final line feed stays, unlike in a written note, and
    // none of the three sections is reported.
    const NoteFile note = parseNoteText("shopping\n- milk\n");
    EXPECT_EQ(note.document.text, "shopping\n- milk\n");
    EXPECT_FALSE(styleOf(note));
    EXPECT_FALSE(imagesOf(note));
    EXPECT_FALSE(colorthemeOf(note));
}

// A file is a note when it holds a section or a content marker line; any
// other text file is opened as text and never written over.
TEST(NoteReader, OnlyAFileWithMarkersIsANote)
{
    // A content marker counts only when it fills its line: "<content>s" does not make a note,
    // "<content>" on a line of its own does. One such marker is enough, with no closer or section
    // to go with it.
    const struct {
        const char *name;
        std::string text;
        bool isNote;
    } cases[] = {
        {"plain text", "shopping\n- milk\n", false},
        {"markers inside lines", "use <style> and </content> here\n<content>s", false},
        {"empty: nothing to keep", "", true},
        {"the worked example", workedExample, true},
        {"a theme section alone", "<colortheme>\naccentblue()\n</colortheme>", true},
        {"a content opener line", "<content>\nabc", true},
        {"a content closer line, CR LF", "abc\r\n</content>\r\n", true},
    };
    for (const auto &c : cases) EXPECT_EQ(parseNoteText(c.text).isNote, c.isNote) << c.name;
}

TEST(NoteReader, BodiesThatDoNotParseNameTheirSection)
{
    // Offsets count from 0 at the start of the section's body, not of the file. In "[['1.0',
    // '1.4']]" the entry lacks its third field, and 1 is where that entry's bracket stands. In the
    // last row the style section reads well, so the error has to come from the images.
    struct Case {
        std::string text;
        const char *section;
        size_t offset;
    };
    const std::vector<Case> cases{
        {"<style>\n[['1.0', '1.4']]\n</style>", "style", 1},
        {"<style>\n\n</style>", "style", 0},
        {"<images>\n[['./a', '1.0']]\n</images>", "images", 1},
        {"<content>\nx\n\n</content>\n\n<style>\n[]\n</style>\n\n<images>\n[x]\n</images>", "images", 1},
    };
    for (const Case &row : cases) {
        try {
            // Reaching the next line means that nothing was thrown. Only NoteFormatError is caught
            // here, so an exception of another type fails the test as well.
            parseNoteText(row.text);
            ADD_FAILURE() << row.text << ": read without error";
        } catch (const NoteFormatError &error) {
            EXPECT_EQ(error.section(), row.section) << error.what();
            EXPECT_EQ(error.offset(), row.offset) << error.what();
        }
    }
}

TEST(NoteReader, ImagesSectionAlone)
{
    // Three outcomes are kept apart: the entries, an empty list for a section that says [], and
    // nullopt when there is no section. An entry without its three fields throws.
    EXPECT_EQ(readImagesSection(workedExample), workedExamplePictures);
    EXPECT_EQ(readImagesSection("<images>\r\n[]\r\n</images>"), std::vector<PictureEntry>{});
    EXPECT_EQ(readImagesSection("just text\n"), std::nullopt);
    // The style section is not looked at.
    EXPECT_EQ(readImagesSection("<style>\nbroken\n</style>\n<images>\n[]\n</images>"), std::vector<PictureEntry>{});
    EXPECT_THROW(readImagesSection("<images>\n[['a']]\n</images>"), NoteFormatError);
}

// Large, deep and random inputs end in a result or a NoteFormatError.
TEST(NoteReader, HostileFilesDoNotCrash)
{
    // 50u << 20 is 52,428,800 bytes. Only the size is compared, which keeps a failure from
    // printing the whole text.
    const std::string fiftyMegabytes(50u << 20, 'x');
    EXPECT_EQ(parseNoteText("<content>\n" + fiftyMegabytes + "\n\n</content>\n\n").document.text.size(),
              fiftyMegabytes.size());
    std::string lineEnds;
    // CR and CR LF alternate, which makes 1 << 20 line ends of one or two bytes; each must come
    // out as a single line feed.
    for (int i = 0; i < (1 << 20); ++i) lineEnds += i % 2 ? "\r\n" : "\r";
    EXPECT_EQ(parseNoteText(lineEnds).document.text.size(), 1u << 20);
    std::string markers;
    // In each block the opener uses up the line feed that the closer needs, so a block has no
    // section of its own. The last opener has no usable closer behind it; the one before it does,
    // in the final block, and the body between them starts with "</style>", which is no list of
    // runs. Hence the exception.
    for (int i = 0; i < 200000; ++i) markers += "<style>\n</style>\n<content>\n</content>\n\n";
    EXPECT_THROW(parseNoteText(markers), NoteFormatError);

    // A reader that went one call deeper for each bracket without a limit could run out of stack
    // here. The same depth is tried again inside a tag group, where a different part of the
    // grammar is being read.
    const std::string nested = "<style>\n" + std::string(100000, '[') + std::string(100000, ']') + "\n</style>";
    EXPECT_THROW(parseNoteText(nested), NoteFormatError);
    const std::string nestedGroups =
        "<style>\n[['1.0', 'end', " + std::string(100000, '(') + std::string(100000, ')') + "]]\n</style>";
    EXPECT_THROW(parseNoteText(nestedGroups), NoteFormatError);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::vector<std::string> fragments{"<style>\n", "\n</style>", "<images>\n", "\n</images>", "[", "]",
                                             "(", ")", "'", "\"", "\\", ",", "\r", "\n", "<content>\n"};
    // About half of the parts are marker or syntax pieces, so that many texts get past the search
    // for sections; the rest are single bytes that need not form valid UTF-8. The results are not
    // checked: the loop passes if nothing but a NoteFormatError comes out.
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int parts = byte(random);
        for (int j = 0; j < parts; ++j) {
            if (byte(random) < 128) text += fragments[byte(random) % fragments.size()];
            else text += static_cast<char>(byte(random));
        }
        try {
            parseNoteText(text);
        } catch (const NoteFormatError &) {
        }
    }
}

// ---- applying style runs ----------------------------------------------------

TEST_F(NoteFormatTest, WorkedExampleLoadsIntoTheTextArea)
{
    // The text area adds its final line feed, so "Buy milk" reads back with one. "end" then
    // resolves to 2.0, and the group with the empty name becomes a real tag named "" from 1.8 to
    // there.
    loadNote(parseNoteText(workedExample));
    EXPECT_EQ(text("1.0", "end"), "Buy milk\n");
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.4", "1.8"}));
    EXPECT_EQ(tagRanges(""), (std::vector<std::string>{"1.8", "2.0"}));
}

TEST_F(NoteFormatTest, OneEmptyNameGroupSurvivesSavingAgain)
{
    // After loading, the empty name is a tag of its own in the widget. Saving must still write
    // that group with one empty name, neither dropping it nor doubling it.
    loadNote(parseNoteText(workedExample));
    EXPECT_EQ(styleBody(writeNoteText(noteWindow())), "[['1.0', '1.4', ()], ['1.4', '1.8', ('bold',)], ['1.8', 'end', ('',)]]");
}

// The selection is written with the note, but loading selects nothing:
// the first key typed would replace whatever came back selected.
TEST_F(NoteFormatTest, SavedSelectionIsWrittenButNotSelectedAgain)
{
    // Bold covers exactly the selected stretch, so both names share one run. Loading therefore has
    // to leave out the single name "sel" and not the whole run.
    setText("hello world");
    select("1.2", "1.5");
    tagAdd("bold", "1.2", "1.5");
    const std::string written = writeNoteText(noteWindow());
    EXPECT_NE(styleBody(written).find("'sel'"), std::string::npos) << written;
    setText("");
    loadNote(parseNoteText(written));
    EXPECT_TRUE(tagRanges("sel").empty());
    EXPECT_EQ(tagRanges("bold"), (std::vector<std::string>{"1.2", "1.5"}));
}

TEST_F(NoteFormatTest, StyleInsideTheNoteStaysAndTheSectionIsFound)
{
    // The runs are taken from the widget before writing, as the reference for what is read back.
    // The <style> in the text is not followed by a line feed, and it stands ahead of the real
    // section.
    setText("a<style>b\nc");
    tagAdd("bold", "1.0", "1.2");
    const std::vector<StyleRun> runs = getTags("1.0", "end");
    const NoteFile note = parseNoteText(writeNoteText(noteWindow()));
    EXPECT_EQ(note.document.text, "a<style>b\nc");
    EXPECT_EQ(styleOf(note), runs);
    EXPECT_EQ(colorthemeOf(note), "accentyellow()");
}

TEST_F(NoteFormatTest, MarkersInsideTheNoteStay)
{
    for (const std::string text : {"one<content>\ntwo\n</content>\n\nthree", "<style>\n[]\n</style>\n\n</content>\n\n",
                                   "<html><style>p { color: red }</style>\n<content>\n</html>"}) {
        setText(text);
        // Only the trailing line feeds are expected to be lost: the second text ends in
        // "</content>\n\n" and comes back without those two.
        EXPECT_EQ(parseNoteText(writeNoteText(noteWindow())).document.text, text.substr(0, text.find_last_not_of('\n') + 1));
    }
}

TEST_F(NoteFormatTest, TagNamesLoseLeadingAndTrailingMarks)
{
    // Braces, slashes, dots and backslashes are stripped from both ends only: "{/.\\bold\\./}"
    // style wrapping goes, while "a{b}c" keeps its braces. A name made of such marks alone becomes
    // the empty name, which is still applied as a tag.
    const std::vector<std::pair<std::string, std::string>> names{
        {"{bold}", "bold"}, {"}{/.\\bold\\./}{", "bold"}, {"{", ""}, {"/.", ""}, {".x.", "x"},
        {"a{b}c", "a{b}c"}, {"bold", "bold"}, {"{a b}", "a b"}, {"\\$x", "$x"},
    };
    setText(std::string(names.size(), 'x'));
    std::vector<StyleRun> runs;
    // Run i covers just column i, so each character must end up with exactly one tag, the stripped
    // form of its own name.
    for (size_t i = 0; i < names.size(); ++i)
        runs.push_back({"1." + std::to_string(i), "1." + std::to_string(i + 1), {names[i].first}});
    applyStyleRuns(runs);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(tagNamesAt("1." + std::to_string(i)), std::vector<std::string>{names[i].second}) << names[i].first;
}

TEST_F(NoteFormatTest, TagNamesFromAFileAreOnlyNames)
{
    // If a name were evaluated as Tcl, it would create this file or set the variable ran; both are
    // checked at the end. None of the names starts or ends with a mark that loading strips, so
    // each must appear as a tag unchanged.
    const std::string marker = (dir_->path() / "ran").string();
    const std::string hostile = "[exec touch " + marker + "]";
    const std::vector<std::string> names{hostile, "$x", "a b", "; set ran 1", "\"; set ran 1; #"};
    std::vector<std::string> quoted;
    // The names contain quotes and other special characters, so they are quoted as the style
    // section needs before being joined into one group.
    for (const std::string &name : names) quoted.push_back(quoteText(name));
    const std::string body = "[['1.0', 'end', (" + quoted[0] + ", " + quoted[1] + ", " + quoted[2] + ", " + quoted[3] +
                             ", " + quoted[4] + ")]]";
    setText("note");
    loadNote(parseNoteText("<content>\nnote\n\n</content>\n\n<style>\n" + body + "\n</style>"));
    for (const std::string &name : names) EXPECT_EQ(tagRanges(name), (std::vector<std::string>{"1.0", "2.0"})) << name;
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(tk::call({"info", "exists", "ran"}).toBool());
}

TEST_F(NoteFormatTest, IndicesTheTextAreaRefusesApplyNothing)
{
    // "sel.first" is a well-formed index, but it exists only while something is selected, and here
    // nothing is. Each bad index is tried as the start and as the end of the second run.
    for (const std::string bad : {"1.x", "", "abc", "sel.first"}) {
        setText("hello\nworld");
        for (const std::vector<StyleRun> &runs :
             {std::vector<StyleRun>{{"1.0", "1.2", {"good"}}, {bad, "end", {"bad"}}},
              std::vector<StyleRun>{{"1.0", "1.2", {"good"}}, {"1.2", bad, {"bad"}}}}) {
            try {
                applyStyleRuns(runs);
                ADD_FAILURE() << "\"" << bad << "\" was accepted";
            } catch (const NoteFormatError &error) {
                EXPECT_EQ(error.section(), "style");
                EXPECT_NE(std::string(error.what()).find("run 2"), std::string::npos) << error.what();
            }
            // The first run is valid and must still leave no tag, so indices have to be checked
            // for the whole list before the first tag is added. Error messages count runs from 1.
            EXPECT_TRUE(tagRanges("good").empty()) << bad;
            EXPECT_TRUE(tagRanges("bad").empty()) << bad;
        }
    }
}

TEST_F(NoteFormatTest, IndicesTheTextAreaClampsAreAppliedClamped)
{
    setText("hello\nworld");
    // The widget moves these indices instead of refusing them: "-5.0" becomes 1.0, a million
    // characters past the end becomes 3.0, and "1.999" stops at 1.5, the end of "hello".
    applyStyleRuns({{"-5.0", "1.2", {"a"}}, {"2.1", "end+1000000c", {"b"}}, {"1.3", "1.999", {"c"}}});
    EXPECT_EQ(tagRanges("a"), (std::vector<std::string>{"1.0", "1.2"}));
    EXPECT_EQ(tagRanges("b"), (std::vector<std::string>{"2.1", "3.0"}));
    EXPECT_EQ(tagRanges("c"), (std::vector<std::string>{"1.3", "1.5"}));
}

// ---- encodings --------------------------------------------------------------

TEST_F(NoteFormatTest, Windows1252FileReadsWithItsAccents)
{
    struct Case {
        const char *what;
        std::string bytes;
        std::string text;
    };
    // The encoding is decided for the whole input. In the first row E9 80 92 would be valid UTF-8,
    // but the later EF followed by "v" is not, so all of it is read as Windows-1252. The undefined
    // bytes keep their number as code point: 81 becomes U+0081.
    const std::vector<Case> cases{
        {"e acute, euro sign, right single quotation mark in a Windows-1252 note",
         "Caf\xE9\x80\x92 na\xEFve", "Caf\xc3\xa9\xe2\x82\xac\xe2\x80\x99 na\xc3\xafve"},
        {"NUL survives", "a\0\xE9"s, "a\0\xc3\xa9"s},
        {"bytes that Windows-1252 leaves undefined", "\x81\x8D\x8F\x90\x9D", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
        // E9 80 92 alone is also valid UTF-8 (U+9012), and valid UTF-8 wins.
        {"the same three bytes alone", "\xE9\x80\x92", "\xe9\x80\x92"},
    };
    for (const Case &row : cases) EXPECT_EQ(decodeNoteBytes(row.bytes), row.text) << row.what;
    // Decoding comes before parsing, so the tag name in the style section is converted along with
    // the content.
    const NoteFile note = parseNoteText(decodeNoteBytes(
        "<content>\r\nCaf\xE9 \x80 5\r\n\r\n</content>\r\n\r\n<style>\r\n[['1.0', 'end', ('\xE9t\xE9',)]]\r\n</style>"));
    EXPECT_EQ(note.document.text, "Caf\xc3\xa9 \xe2\x82\xac 5");
    EXPECT_EQ(styleOf(note), (std::vector<StyleRun>{{"1.0", "end", {"\xc3\xa9t\xc3\xa9"}}}));
}

TEST_F(NoteFormatTest, Utf8FileReadsAsItIs)
{
    // The s suffix keeps the text after the NUL, which a plain literal would lose. The byte FF
    // cannot occur in UTF-8, so encoding throws instead of writing it out.
    const std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \0 end"s;
    EXPECT_EQ(decodeNoteBytes(utf8), utf8);
    EXPECT_EQ(encodeNoteText(utf8), utf8);
    EXPECT_EQ(encodeNoteText("a\nb\n"), "a\nb\n");
    EXPECT_THROW(encodeNoteText("a\xff"), std::runtime_error);
}

TEST_F(NoteFormatTest, NulAndCharactersBeyondTheBmpSurvive)
{
    const std::string note = "a\0b \xf0\x9f\x98\x80 c\n\xf0\x9f\x8e\x89 second"s;
    const std::string tag = "t\0\xf0\x9f\x98\x80"s;
    setText(note);
    tagAdd(tag, "1.0", "1.end");
    tagAdd("bold", "2.0", "2.end");
    const std::vector<StyleRun> runs = getTags("1.0", "end");

    // The whole way of a save and an open: written from the widget, encoded, decoded and parsed.
    // The NUL sits in the text and in a tag name, so a step that treats either as a C string would
    // cut it short.
    const NoteFile read = parseNoteText(decodeNoteBytes(encodeNoteText(writeNoteText(noteWindow()))));
    EXPECT_EQ(read.document.text, note);
    EXPECT_EQ(styleOf(read), runs);
    // The ranges have to be recorded before loadNote, which deletes the text and the tags on it.
    const std::vector<std::string> tagged = tagRanges(tag), bold = tagRanges("bold");
    loadNote(read);
    EXPECT_EQ(text(), note);
    EXPECT_EQ(tagRanges(tag), tagged);
    EXPECT_EQ(tagRanges("bold"), bold);
}

}  // namespace
