// The list notation of the style and images sections: quoting, lists and
// groups, and the parser's answers to what it cannot read.
#include "storage/list_notation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// One text and the exact spelling expected for it. The literals pass through the compiler's own
// escapes first, so a backslash in the notation is written twice here.
struct QuoteCase {
    const char *what;
    std::string text;
    std::string quoted;
};

const std::vector<QuoteCase> quoteCases{
    {"plain", "bold", "'bold'"},
    {"empty", "", "''"},
    {"apostrophe", "it's", "\"it's\""},
    {"double quotation mark", "say \"hi\"", "'say \"hi\"'"},
    {"both quotation marks", "it's \"x\"", "'it\\'s \"x\"'"},
    {"backslash", "a\\b", "'a\\\\b'"},
    {"apostrophe and backslash", "it's\\", "\"it's\\\\\""},
    {"tab", "a\tb", "'a\\tb'"},
    {"line feed and carriage return", "a\nb\rc", "'a\\nb\\rc'"},
    {"U+0000", "a\0b"s, "'a\\x00b'"},
    {"U+001B", "\x1b", "'\\x1b'"},
    {"U+007F", "\x7f", "'\\x7f'"},
    {"U+0085, a C1 control", "\xc2\x85", "'\\x85'"},
    {"U+00A0, a space other than the space", "\xc2\xa0", "'\\xa0'"},
    {"U+00AD, a format character", "\xc2\xad", "'\\xad'"},
    {"U+200B", "a\xe2\x80\x8b", "'a\\u200b'"},
    {"U+2028, line separator", "\xe2\x80\xa8", "'\\u2028'"},
    {"U+2029, paragraph separator", "\xe2\x80\xa9", "'\\u2029'"},
    {"U+3000, ideographic space", "\xe3\x80\x80", "'\\u3000'"},
    {"U+E000, private use", "\xee\x80\x80", "'\\ue000'"},
    {"U+0378, unassigned", "\xcd\xb8", "'\\u0378'"},
    {"U+E0001, a format character beyond the BMP", "\xf3\xa0\x80\x81", "'\\U000e0001'"},
    {"U+F0000, private use beyond the BMP", "\xf3\xb0\x80\x80", "'\\U000f0000'"},
    {"e acute", "caf\xc3\xa9", "'caf\xc3\xa9'"},
    {"combining accent", "e\xcc\x81", "'e\xcc\x81'"},
    {"emoji", "\xf0\x9f\x98\x80!", "'\xf0\x9f\x98\x80!'"},
    {"Chinese", "\xe4\xb8\xad\xe6\x96\x87", "'\xe4\xb8\xad\xe6\x96\x87'"},
    {"picture stem", "./res/cache_images_/2021_05_01_093015123456", "'./res/cache_images_/2021_05_01_093015123456'"},
};

TEST(ListNotation, QuotesEveryKindOfCharacter)
{
    for (const QuoteCase &row : quoteCases) {
        EXPECT_EQ(quoteText(row.text), row.quoted) << row.what;
        // And the parser reads it back as it was.
        const std::string body = "[[" + row.quoted + ", '1.0', 'image1']]";
        // The quoted text takes the place of a path stem, so "bold" is read from [['bold', '1.0',
        // 'image1']]. This ties the writer and the parser together for every row above.
        const std::vector<PictureEntry> entries = parsePictureList(body);
        // Stops before the first entry is used, in case the parser found none.
        ASSERT_EQ(entries.size(), 1u) << row.what;
        EXPECT_EQ(entries[0].stem, row.text) << row.what;
    }
}

TEST(ListNotation, RefusesToQuoteBrokenUtf8)
{
    // The byte ff occurs nowhere in UTF-8. In the next check ed a0 80 has the shape of a
    // three-byte sequence, but stands for U+D800, which UTF-8 does not allow.
    EXPECT_THROW(quoteText("a\xff"), std::invalid_argument);
    EXPECT_THROW(quoteText("\xed\xa0\x80"), std::invalid_argument);  // a surrogate
}

TEST(ListNotation, PrintableFollowsTheGeneralCategories)
{
    struct Case {
        char32_t code;
        bool printable;
    };
    // Of the spaces only U+0020 counts as printable: U+00A0 and U+2000 do not. A combining accent
    // does. Code points are passed as numbers, so U+D800 can be asked about although no valid text
    // contains it.
    const Case cases[]{{U' ', true},      {U'a', true},      {0x00E9, true},   {0x1F600, true},
                       {0x0301, true},    {0x0009, false},   {0x0085, false},  {0x00A0, false},
                       {0x2000, false},   {0x200B, false},   {0xFEFF, false},  {0x2028, false},
                       {0x2029, false},   {0xD800, false},   {0xE000, false},  {0x0378, false},
                       {0x10FFFF, false}, {0xE0001, false}};
    for (const Case &row : cases)
        EXPECT_EQ(isPrintableCodePoint(row.code), row.printable) << std::hex << static_cast<unsigned>(row.code);
}

TEST(ListNotation, FormatsRunsWithTheirGroups)
{
    EXPECT_EQ(formatStyleRuns({}), "[]");
    EXPECT_EQ(formatStyleRuns({{"1.0", "end", {}}}), "[['1.0', 'end', ()]]");
    // A group of one keeps its comma, and a group holding one empty name, ('',), differs from the
    // empty group, (). The two must stay apart, since both appear in saved notes.
    EXPECT_EQ(formatStyleRuns({{"1.0", "1.1", {"bold"}}, {"1.1", "end", {""}}}),
              "[['1.0', '1.1', ('bold',)], ['1.1', 'end', ('',)]]");
    // The names keep their order, and each one chooses its own quotation marks.
    EXPECT_EQ(formatStyleRuns({{"2.3", "end", {"sel", "bold", "it's"}}}),
              "[['2.3', 'end', ('sel', 'bold', \"it's\")]]");
}

TEST(ListNotation, FormatsThePictureList)
{
    EXPECT_EQ(formatPictureList({}), "[]");
    EXPECT_EQ(formatPictureList({{"./res/cache_images_/a", "2.0", "image1"}, {"./b", "3.4", "image2"}}),
              "[['./res/cache_images_/a', '2.0', 'image1'], ['./b', '3.4', 'image2']]");
}

TEST(ListNotation, ReadsWhatItWrites)
{
    // The last run gathers what a careless writer or reader would damage: both kinds of quotation
    // marks, a backslash, a zero character, and texts that mean something to Tcl. The s suffix
    // makes "\0" a text of one character; without it the name would be empty.
    const std::vector<StyleRun> runs{
        {"1.0", "1.4", {}},
        {"1.4", "1.8", {"bold"}},
        {"1.8", "2.0", {""}},
        {"2.0", "end", {"sel", "it's", "say \"x\"", "both ' and \"", "back\\slash", "tab\there", "\0"s,
                        "\xe2\x80\x8b", "\xf3\xb0\x80\x80", "\xf0\x9f\x98\x80", "[exec touch /tmp/x]", "$x", "{"}},
    };
    EXPECT_EQ(parseStyleRuns(formatStyleRuns(runs)), runs);
    const std::vector<PictureEntry> entries{{"./res/cache_images_/2021_05_01_093015123456", "2.0", "image1"},
                                            {"C:\\notes\\it's", "1.5", "image2"}};
    EXPECT_EQ(parsePictureList(formatPictureList(entries)), entries);
}

TEST(ListNotation, AcceptsOtherSpacingAndBrackets)
{
    struct Case {
        const char *what;
        std::string body;
        std::vector<StyleRun> runs;
    };
    const std::vector<Case> cases{
        {"no spaces", "[['1.0','end',()]]", {{"1.0", "end", {}}}},
        {"wide spacing and line ends", " [ [ '1.0' ,\n 'end' ,\t( ) ] ] \n", {{"1.0", "end", {}}}},
        {"trailing commas", "[['1.0', 'end', ('a', 'b',),],]", {{"1.0", "end", {"a", "b"}}}},
        {"group of one without its comma", "[['1.0', 'end', ('bold')]]", {{"1.0", "end", {"bold"}}}},
        {"names in a list", "[('1.0', 'end', ['bold'])]", {{"1.0", "end", {"bold"}}}},
        {"double quotation marks with escapes", R"([["1.0", "end", ("a\"b", "\x41\u00e9\U0001F600\'")]])",
         {{"1.0", "end", {"a\"b", "A\xc3\xa9\xf0\x9f\x98\x80'"}}}},
        {"upper-case hexadecimal digits", R"([['1.0', 'end', ('\xE9\u200B',)]])",
         {{"1.0", "end", {"\xc3\xa9\xe2\x80\x8b"}}}},
        {"empty list", "[]", {}},
    };
    for (const Case &row : cases) {
        // Catching the error here names the row that failed and lets the remaining rows run.
        try {
            EXPECT_EQ(parseStyleRuns(row.body), row.runs) << row.what;
        } catch (const NoteFormatError &error) {
            ADD_FAILURE() << row.what << ": " << error.what();
        }
    }
}

struct ErrorCase {
    const char *what;
    std::string body;
    // Counted in bytes from the start of the section's body, beginning with 0.
    size_t offset;
    const char *message;  // a part of the message
};

// Passes only if the chosen parser throws. The error must carry the section and the offset as
// values, and its message must begin with both, as in "style section, offset 8".
void expectError(const ErrorCase &row, const char *section, bool style)
{
    try {
        if (style) parseStyleRuns(row.body);
        else parsePictureList(row.body);
        ADD_FAILURE() << row.what << ": read without error";
    } catch (const NoteFormatError &error) {
        EXPECT_EQ(error.section(), section) << row.what;
        EXPECT_EQ(error.offset(), row.offset) << row.what << ": " << error.what();
        EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << row.what << ": " << error.what();
        EXPECT_EQ(std::string(error.what()).rfind(std::string(section) + " section, offset ", 0), 0u) << error.what();
    }
}

TEST(ListNotation, StyleBodiesThatDoNotParseSayWhatAndWhere)
{
    // A wrong number of fields is reported at the run's opening bracket, and a list that is not
    // closed at the place where it opens. In "[['1.0' 'end', ()]]" the second text begins at byte
    // 8, where a comma was due. In "[['1.0, 'end', ()]]" the quotation mark at byte 8 closes the
    // text "1.0, ", so the error lies at 9. The last row nests 100000 brackets and must fail at
    // the third one, without following them down.
    const std::vector<ErrorCase> cases{
        {"empty body", "", 0, "expected '[' opening the list of style runs (found the end of the section)"},
        {"not a list", "nonsense", 0, "expected '[' opening the list of style runs (found 'n')"},
        {"run without its group", "[['1.0', '1.4']]", 1, "needs three fields (start, end, tag names); this one has 2"},
        {"empty run", "[[], ['1.0', 'end', ()]]", 1, "this one has 0"},
        {"run with a fourth field", "[['1.0', '1.4', (), 'x']]", 20, "this is a fourth"},
        {"names not in a group", "[['1.0', '1.4', 'bold']]", 16, "expected '(' opening the run's group of tag names"},
        {"index not quoted", "[[1.0, 'end', ()]]", 2, "expected the run's start index in quotation marks"},
        {"list never closed", "[['1.0', '1.4', ()]", 0, "never closed with ']'"},
        {"group never closed", "[['1.0', '1.4', ('a', ]]", 22, "expected a tag name"},
        {"missing comma", "[['1.0' 'end', ()]]", 8, "expected ',' or ']'"},
        {"text never closed", "[['1.0, 'end', ()]]", 9, "expected ',' or ']'"},
        {"text runs to the end", "[['1.0", 2, "never closed"},
        {"line end inside a text", "[['1.0', 'end', ('a\nb',)]]", 19, "line end inside a text"},
        {"unknown escape", "[['1.0', 'end', ('\\q',)]]", 18, "unknown escape: backslash followed by 'q'"},
        {"short hexadecimal escape", "[['1.0', 'end', ('\\x4',)]]", 18, "needs 2 hexadecimal digits"},
        {"surrogate escape", "[['1.0', 'end', ('\\ud800',)]]", 18, "names no Unicode character"},
        {"escape beyond Unicode", "[['1.0', 'end', ('\\U00110000',)]]", 18, "names no Unicode character"},
        {"text after the list", "[['1.0', 'end', ()]] x", 21, "unexpected text after the list"},
        {"a call", "__import__('os')", 0, "expected '['"},
        {"nested brackets", std::string(100000, '[') + std::string(100000, ']'), 2,
         "expected the run's start index in quotation marks (found '[')"},
    };
    for (const ErrorCase &row : cases) expectError(row, "style", true);
}

TEST(ListNotation, ImagesBodiesThatDoNotParseSayWhatAndWhere)
{
    // The images section follows the same rules with fields of its own: in the second row the
    // entry opens at byte 1, but the surplus field is reported where it begins, at 26. A control
    // byte is named by its number, so that the message stays printable.
    const std::vector<ErrorCase> cases{
        {"entry without its name", "[['./a', '2.0']]", 1, "needs three fields (path stem, index, name); this one has 2"},
        {"entry with a fourth field", "[['./a', '2.0', 'image1', 'x']]", 26, "this is a fourth"},
        {"name not a text", "[['./a', '2.0', ('image1',)]]", 16, "expected the picture's name in quotation marks"},
        {"control byte", "[\x01]", 1, "(found byte 0x01)"},
    };
    for (const ErrorCase &row : cases) expectError(row, "images", false);
}

}  // namespace
