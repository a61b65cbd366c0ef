// The clipboard forms of a copied fragment: the program's own form back
// and forth, the HTML writer, and the HTML reader on friendly and hostile
// input. No display.
#include "storage/rich_clipboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Shared by the writer table and the round trip through the HTML reader, so both use the same look
// with bold alone switched on.
TextLook boldLook()
{
    TextLook look;
    look.bold = true;
    return look;
}

// ---- the program's own form ----------------------------------------------------

TEST(NoteFragmentForm, ComesBackAsItWasWritten)
{
    // Each piece holds text, tag names and picture bytes, in that order. The picture literal needs
    // its s suffix: a plain char pointer would end at the NUL and lose "binary".
    const NoteFragment fragment{
        {"plain ", {}, {}},
        {"bold\nnext line", {"bold", "emphColor"}, {}},
        {{}, {}, "\x89PNG\r\n\x1a\n\0binary"s},
        {"text\0with NUL and 'quotes' \"\" \\", {"code"}, {}},
        {"\xf0\x9f\x98\x80 end\n", {"link"}, {}},
    };
    EXPECT_EQ(readNoteFragment(writeNoteFragment(fragment)), fragment);
    // A fragment with no pieces is valid and comes back empty rather than being refused.
    EXPECT_EQ(readNoteFragment(writeNoteFragment({})), NoteFragment{});
}

TEST(NoteFragmentForm, RefusesWhatItDidNotWrite)
{
    // One text piece and one picture, whose written form the two cut rows shorten.
    const std::string good = writeNoteFragment({{"bold", {"bold"}, {}}, {{}, {}, "png"}});
    // Dropping four bytes takes off exactly the closing "end\n". The length 18446744073709551615
    // is the largest 64-bit value, so a bounds check that adds it to a position would wrap around.
    // The 23-digit length fails already as a number, and -1 matters because some unsigned parsers
    // accept the sign. Where "abc" has length 3 or "!!!!" length 4, the length is right, so the
    // refusal must come from the tag count or the base64 itself.
    const std::vector<std::pair<const char *, std::string>> cases{
        {"empty", ""},
        {"another header", "scrivlet-note-fragment 2\nend\n"},
        {"no end", good.substr(0, good.size() - 4)},
        {"cut in a piece", good.substr(0, 40)},
        {"length past the end", "scrivlet-note-fragment 1\ntext 999999 0\nabc\nend\n"},
        {"huge length", "scrivlet-note-fragment 1\ntext 18446744073709551615 0\nabc\nend\n"},
        {"length beyond size_t", "scrivlet-note-fragment 1\ntext 99999999999999999999999 0\nabc\nend\n"},
        {"negative length", "scrivlet-note-fragment 1\ntext -1 0\nabc\nend\n"},
        {"more tags than lines", "scrivlet-note-fragment 1\ntext 3 999999\nabc\nend\n"},
        {"unknown piece", "scrivlet-note-fragment 1\nsound 3\nabc\nend\n"},
        {"picture not base64", "scrivlet-note-fragment 1\npicture 4\n!!!!\nend\n"},
        {"empty picture", "scrivlet-note-fragment 1\npicture 0\n\nend\n"},
    };
    for (const auto &[what, data] : cases) EXPECT_THROW(readNoteFragment(data), ClipboardFormatError) << what;
}

TEST(Base64, EncodesAndDecodesEveryLength)
{
    // Lengths 0 to 4 meet each remainder of division by three, hence no, one or two padding signs.
    // The last row reaches both non-alphanumeric digits: ff 00 fe splits into the six-bit values
    // 63, 48, 3, 62, which is "/wD+".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\x00\xfe"s, "/wD+"},
    };
    for (const auto &[bytes, text] : cases) {
        EXPECT_EQ(encodeBase64(bytes), text);
        EXPECT_EQ(decodeBase64(text), bytes);
    }
    // A line break inside the text is skipped, but any other foreign character is an error even
    // after a complete group such as "Zm9v".
    EXPECT_EQ(decodeBase64("Zm9v\nYg=="), "foob");
    EXPECT_THROW(decodeBase64("Zm9v!"), ClipboardFormatError);
    // A single digit carries six bits, too few for one byte.
    EXPECT_THROW(decodeBase64("Z"), ClipboardFormatError);
}

// ---- HTML writer ---------------------------------------------------------------------

struct WriterCase {
    const char *what;
    std::vector<LookedPiece> pieces;
    std::string body;  // between <body> and </body>
};

TEST(ClipboardHtmlWriter, WritesEachLookAsItsElement)
{
    TextLook all;
    // Sets the five font looks only; link, accent and bullet stay off and have their own rows or
    // none.
    all.bold = all.italic = all.underline = all.strike = all.code = true;
    TextLook link;
    link.link = true;
    TextLook accent;
    accent.accent = true;
    // The nesting order b, i, u, s, code is fixed by the exact comparison. A link piece has no
    // separate address: its text serves as both href and content, escaped in each. In a list, the
    // tab, bullet and two spaces are dropped, and the line breaks around items become element
    // boundaries instead of <br>.
    const std::vector<WriterCase> cases{
        {"plain text, escaped", {{"a < b & \"c\" > d", {}, {}}}, "a &lt; b &amp; &quot;c&quot; &gt; d"},
        {"bold", {{"x ", {}, {}}, {"bold", boldLook(), {}}}, "x <b>bold</b>"},
        {"every font look", {{"y", all, {}}}, "<b><i><u><s><code>y</code></s></u></i></b>"},
        {"link", {{"https://example.org/?a=1&b=\"2\"", link, {}}},
         "<a href=\"https://example.org/?a=1&amp;b=&quot;2&quot;\">https://example.org/?a=1&amp;b=&quot;2&quot;</a>"},
        {"accent colour", {{"hot", accent, {}}}, "<span style=\"color:#E6B905\">hot</span>"},
        {"line breaks", {{"one\ntwo", {}, {}}}, "one<br>two"},
        {"a list", {{"intro\n\t\u2022  first\n\t\u2022  second\nafter", {}, {}}},
         "intro<ul><li>first</li><li>second</li></ul>after"},
        {"a picture", {{"pic: ", {}, {}}, {{}, {}, "\x89PNG"}}, "pic: <img alt=\"\" src=\"data:image/png;base64,iVBORw==\">"},
    };
    for (const WriterCase &row : cases) {
        const std::string html = writeClipboardHtml(row.pieces, "#E6B905");
        const size_t start = html.find("<body>") + 6;
        const size_t end = html.rfind("</body>");
        // Stops the whole test here, because the subtraction below means nothing without a closing
        // tag.
        ASSERT_NE(end, std::string::npos) << row.what;
        EXPECT_EQ(html.substr(start, end - start), row.body) << row.what;
    }
}

TEST(ClipboardHtmlWriter, PutsNoColourButAHexOneIntoAStyle)
{
    TextLook accent;
    accent.accent = true;
    const std::string html = writeClipboardHtml({{"x", accent, {}}}, "red;background:url(http://x)");
    // The search covers the whole document, so the writer may not put the word "style" anywhere,
    // head included.
    EXPECT_EQ(html.find("style"), std::string::npos) << html;
}

// ---- HTML reader ---------------------------------------------------------------------

// The reader's answer, as text with its looks in brackets, for tables.
std::string described(const std::vector<LookedPiece> &pieces)
{
    std::string out;
    for (const LookedPiece &piece : pieces) {
        // A picture hides its text and looks. Accent has no mark below, so tables built on this
        // cannot notice it.
        if (!piece.png.empty()) {
            out += "[picture]";
            continue;
        }
        std::string marks;
        if (piece.look.bold) marks += "b";
        if (piece.look.italic) marks += "i";
        if (piece.look.underline) marks += "u";
        if (piece.look.strike) marks += "s";
        if (piece.look.code) marks += "c";
        if (piece.look.link) marks += "a";
        if (piece.look.bullet) marks += "l";
        // Neighbouring pieces are not joined here, so "[i:xy]" for two elements also demands that
        // the reader merge equal looks; unmerged they would read "[i:x][i:y]".
        out += marks.empty() ? piece.text : "[" + marks + ":" + piece.text + "]";
    }
    return out;
}

struct ReaderCase {
    const char *what;
    std::string html;
    // Expected result in the notation of described().
    std::string read;
};

// Numeric references to 0, a lone surrogate or a value above 0x10FFFF become U+FFFD, while an
// unknown name or an overlong number stays as typed. A "<" not starting a tag is text, but a tag,
// comment or script that never ends swallows the rest. The surrogate pair D83D DE00 gives 0x10000
// + 0xF400 + 0x200 = U+1F600. Rows with NUL bytes need the s suffix to keep their full length.
const std::vector<ReaderCase> readerCases{
    {"plain", "hello", "hello"},
    {"b and strong", "<b>x</b> <strong>y</strong>", "[b:x] [b:y]"},
    {"i and em", "<i>x</i><EM>y</EM>", "[i:xy]"},
    {"u", "<u>x</u>", "[u:x]"},
    {"s, del and strike", "<s>a</s><del>b</del><strike>c</strike>", "[s:abc]"},
    {"code", "<code>int x;</code>", "[c:int x;]"},
    {"link", "see <a href=\"https://example.org\">example</a>", "see [a:example]"},
    {"nested", "<b>bold <i>both</i></b>", "[b:bold ][bi:both]"},
    {"attributes with quotes and >", "<b class='a>b' title=\"c>d\">x</b>", "[b:x]"},
    {"entities", "&lt;&amp;&gt;&quot;&#65;&#x42;&nbsp;&unknown; & alone", "<&>\"AB\xc2\xa0&unknown; & alone"},
    {"bad numeric entities", "&#0;&#xD800;&#x110000;&#99999999999;", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd&#99999999999;"},
    {"whitespace collapses", "  a \n\t b  ", "a b"},
    {"br and p", "one<br>two<p>three</p>four", "one\ntwo\nthree\nfour"},
    {"pre keeps whitespace", "<pre>a  b\n c</pre>", "a  b\n c"},
    {"list", "<ul><li>first</li><li><b>second</b></li></ul>after",
     "[l:\t\xe2\x80\xa2  first]\n[l:\t\xe2\x80\xa2  ][bl:second]\nafter"},
    {"script and style left out", "a<script>alert('x')</script>b<style>p{}</style>c<SCRIPT>x</ScRiPt>d", "abcd"},
    {"script never closed", "a<script>alert(1)", "a"},
    {"comments", "a<!-- <b>not</b> -->b<!--StartFragment-->c", "abc"},
    {"comment never closed", "a<!-- b", "a"},
    {"doctype and head", "<!DOCTYPE html><html><head><title>T</title><meta charset=utf-8></head><body>x</body></html>",
     "x"},
    {"image and unknown tags are plain", "<img src=\"http://example.org/x.png\"><font color=red>x</font>", "x"},
    {"closing tags without openers", "</b></i>x</a>", "x"},
    {"openers never closed", "<b><b><b>x", "[b:x]"},
    {"lone <", "a < b <3", "a < b <3"},
    {"tag cut short", "a<b class=\"x", "a"},
    {"NUL left out", "a\0b"s, "ab"},
    {"UTF-16 little endian", "\xff\xfe<\0b\0>\0x\0<\0/\0b\0>\0"s, "[b:x]"},
    {"UTF-16 big endian with a surrogate pair", "\xfe\xff\xd8\x3d\xde\x00"s, "\xf0\x9f\x98\x80"},
    {"UTF-8 byte order mark", "\xef\xbb\xbfx", "x"},
};

TEST(ClipboardHtmlReader, MapsWhatItKnowsAndKeepsTheRestAsText)
{
    for (const ReaderCase &row : readerCases) EXPECT_EQ(described(readClipboardHtml(row.html)), row.read) << row.what;
}

TEST(ClipboardHtmlReader, ReadsBackWhatTheWriterWrote)
{
    TextLook link;
    link.link = true;
    const std::vector<LookedPiece> pieces{{"plain ", {}, {}}, {"bold", boldLook(), {}}, {" and ", {}, {}},
                                          {"https://example.org", link, {}}};
    EXPECT_EQ(described(readClipboardHtml(writeClipboardHtml(pieces, "#E6B905"))),
              "plain [b:bold] and [a:https://example.org]");
}

TEST(ClipboardHtmlReader, HostileInputEndsInTimeAndRefusesTheHuge)
{
    // Deep nesting, a flood of tags and of references: read in one pass.
    std::string deep;
    // Leaves 600,000 elements open, which would exhaust the stack of a reader that recursed per
    // element.
    for (int i = 0; i < 200'000; ++i) deep += "<b><div><i>";
    deep += "x";
    const auto read = readClipboardHtml(deep);
    // Guards the back() calls, which are undefined on an empty vector.
    ASSERT_FALSE(read.empty());
    // The exact match also shows that the empty open blocks add no line breaks before the text.
    EXPECT_EQ(read.back().text, "x");
    EXPECT_TRUE(read.back().look.bold && read.back().look.italic);

    std::string references;
    // Each round yields "A" and a literal "&", so 500,000 rounds give 1,000,000 characters, all in
    // one piece. The input is 3,500,000 bytes, so largestClipboardData cannot go below that
    // without failing this check.
    for (int i = 0; i < 500'000; ++i) references += "&#x41;&";
    EXPECT_EQ(readClipboardHtml(references).front().text.size(), 1'000'000u);

    // Each "<" must be settled as text without searching to the end for ">", or the work would
    // grow with the square of the length.
    std::string unclosed(1'000'000, '<');
    EXPECT_EQ(readClipboardHtml(unclosed).front().text, unclosed);

    // One byte over the limit is refused with an exception, not shortened.
    EXPECT_THROW(readClipboardHtml(std::string(largestClipboardData + 1, 'x')), ClipboardFormatError);
}

}  // namespace
