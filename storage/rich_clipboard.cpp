// A copied fragment in the program's own clipboard type, and in HTML.
#include "storage/rich_clipboard.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

// ---- base64 -------------------------------------------------------------------

namespace {

// Turns copied note pieces into two clipboard forms and back: a length-prefixed format of the
// program's own, and HTML. Both writers pass picture bytes through encodeBase64; on the way back,
// readNoteFragment decodes them, while the HTML reader yields text and looks without pictures. The
// fragment reader is strict and throws ClipboardFormatError at the first thing that does not fit.
// The HTML reader is lenient: past its size check it makes what it can of the markup, feeding text
// and tags in document order to an HtmlTextBuilder. Nothing is kept between calls.
constexpr std::string_view base64Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Three bytes become four letters of six bits, highest bits first; what is left over at the end is
// padded with "=" to a full four.
std::string encodeBase64(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 letters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size, as size - 2 would wrap round for an input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The cast to uint8_t comes first: where char is signed, a byte from 0x80 up would
        // otherwise spread its sign over the higher bits.
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out.push_back(base64Letters[(v >> shift) & 63]);
    }
    // One or two bytes remain. One gives two letters and "==", so "M" (0x4D) becomes "TQ=="; two
    // give three letters and "=".
    if (const size_t left = bytes.size() - i; left > 0) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (left == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out.push_back(base64Letters[(v >> 18) & 63]);
        out.push_back(base64Letters[(v >> 12) & 63]);
        out.push_back(left == 2 ? base64Letters[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// Collects six bits a letter and writes three bytes for every four letters. The length of the tail
// follows from the number of letters left, not from counting the "=" signs.
std::string decodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        const size_t value = base64Letters.find(c);
        // A letter after "=" is refused too, so two encoded texts joined together do not pass as
        // one.
        if (value == std::string_view::npos || padded) throw ClipboardFormatError("not base64");
        bits = bits << 6 | uint32_t(value);
        if (++count == 4) {
            out.push_back(char(bits >> 16));
            out.push_back(char(bits >> 8));
            out.push_back(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // A single letter left over carries six bits, too few for a byte.
    if (count == 1) throw ClipboardFormatError("base64 cut short");
    // Two letters hold 12 bits, of which the low 4 are filler: "TQ" is 19 << 6 | 16 = 1232, and
    // 1232 >> 4 = 77, "M". Three letters hold 18 bits with 2 of filler.
    if (count == 2) out.push_back(char(bits >> 4));
    if (count == 3) {
        out.push_back(char(bits >> 10));
        out.push_back(char(bits >> 2));
    }
    return out;
}

// ---- the program's own type ----------------------------------------------------
//
//   scrivlet-note-fragment 1
//   text BYTES TAGS        then TAGS lines of one tag name each, then BYTES
//                          bytes of text and a line end
//   picture BYTES          then BYTES bytes of base64 and a line end
//   end

namespace {

// The line end is part of the header, so a longer version number such as "10" does not match.
constexpr std::string_view fragmentHeader = "scrivlet-note-fragment 1\n";

// A cursor over the fragment after its header. It hands out views into the caller's data, not
// copies, so that data must outlive them. at_ moves only past what was read whole, and so stays
// within data_.
class FragmentReader {
public:
    explicit FragmentReader(std::string_view data) : data_(data) {}

    // The next line without its line end. The last line needs one too: text that stops without it
    // counts as damaged.
    std::string_view line()
    {
        const size_t end = data_.find('\n', at_);
        if (end == std::string_view::npos) fail("a line is cut short");
        const std::string_view found = data_.substr(at_, end - at_);
        at_ = end + 1;
        return found;
    }

    // Takes a piece by its length and not by searching for its end, so a note's text may itself
    // hold line ends. The line end after the piece is checked and stepped over, but not returned.
    std::string_view bytes(size_t count)
    {
        // The order of the tests matters. The first keeps count + 1 from overflowing, the second
        // makes sure there is a byte after the piece, and only then is that byte read. With
        // "abc\n" left, 3 passes and 4 fails the second test.
        if (count > data_.size() - at_ || count + 1 > data_.size() - at_ || data_[at_ + count] != '\n')
            fail("a piece is cut short");
        const std::string_view found = data_.substr(at_, count);
        at_ += count + 1;
        return found;
    }

    // The position counts from where the reader's data starts, which for readNoteFragment is just
    // after the header. It is the end of the last line or piece that was read whole.
    [[noreturn]] void fail(const std::string &what) const
    {
        throw ClipboardFormatError("the copied note fragment is damaged at byte " + std::to_string(at_) + ": " + what);
    }

private:
    std::string_view data_;
    size_t at_ = 0;
};

// The whole word must be decimal digits: "12x" stops before the word's end, and a sign, an empty
// word or a value too large for size_t is refused as well.
size_t number(const FragmentReader &reader, std::string_view word)
{
    size_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || word.empty()) reader.fail("not a number");
    return value;
}

// Splits at single spaces, so two spaces in a row give an empty word between them. The reader then
// sees a wrong word count or a word that is no number, and refuses the line.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> found;
    while (!line.empty()) {
        const size_t space = line.find(' ');
        found.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return found;
}

}  // namespace

// Puts sizes in front of contents so that nothing needs escaping. The text "Hi" with the tag
// "bold" becomes "text 2 1", "bold" and "Hi", a line each. Sizes are in bytes, and for a picture
// they count the base64 letters.
std::string writeNoteFragment(const NoteFragment &fragment)
{
    std::string out(fragmentHeader);
    for (const FragmentPiece &piece : fragment) {
        // A piece with a picture is written as the picture alone; its text and tags do not go
        // along.
        if (!piece.png.empty()) {
            const std::string encoded = encodeBase64(piece.png);
            out += "picture " + std::to_string(encoded.size()) + "\n" + encoded + "\n";
            continue;
        }
        // Tags are filtered before they are counted. One that is empty or holds a line end does
        // not fit the form of one tag a line, and the count must match the lines that follow.
        std::vector<std::string> tags;
        for (const std::string &tag : piece.tags)
            if (!tag.empty() && tag.find('\n') == std::string::npos) tags.push_back(tag);
        out += "text " + std::to_string(piece.text.size()) + " " + std::to_string(tags.size()) + "\n";
        for (const std::string &tag : tags) out += tag + "\n";
        out += piece.text + "\n";
    }
    out += "end\n";
    return out;
}

// Reads pieces until the "end" line, and does not look at what follows it. Data that stops before
// "end" makes line() throw, so a fragment comes back whole or not at all.
NoteFragment readNoteFragment(std::string_view data)
{
    if (!data.starts_with(fragmentHeader))
        throw ClipboardFormatError("the copied note fragment does not start as one");
    FragmentReader reader(data.substr(fragmentHeader.size()));
    NoteFragment fragment;
    for (;;) {
        const std::vector<std::string_view> head = words(reader.line());
        if (head.size() == 1 && head[0] == "end") return fragment;
        FragmentPiece piece;
        if (head.size() == 3 && head[0] == "text") {
            const size_t bytes = number(reader, head[1]);
            const size_t tags = number(reader, head[2]);
            // The count comes from the data, so nothing is reserved for it. Each turn uses up at
            // least a line end or throws, which bounds the loop by the size of the data.
            for (size_t i = 0; i < tags; ++i) piece.tags.emplace_back(reader.line());
            piece.text = reader.bytes(bytes);
        } else if (head.size() == 2 && head[0] == "picture") {
            piece.png = decodeBase64(reader.bytes(number(reader, head[1])));
            // An empty png marks a text piece, so a picture without bytes would come back as a
            // piece of another kind.
            if (piece.png.empty()) reader.fail("an empty picture");
        } else {
            reader.fail("unknown piece");
        }
        fragment.push_back(std::move(piece));
    }
}

// ---- HTML writer ----------------------------------------------------------------

namespace {

// Serves both running text and the quoted href value, which is why the double quote is escaped as
// well. Bytes of UTF-8 characters pass through unchanged.
void appendEscaped(std::string &out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        default: out.push_back(c);
        }
    }
}

// Only a colour such as "#E6B905" goes into a style attribute.
bool isHexColour(std::string_view colour)
{
    // The colour goes into the style attribute unescaped, so anything but "#" and six hex digits
    // is turned down, and the text is then written without the span. The cast is there because
    // isxdigit is undefined for negative values.
    return colour.size() == 7 && colour[0] == '#' &&
           std::all_of(colour.begin() + 1, colour.end(), [](char c) { return std::isxdigit(uint8_t(c)) != 0; });
}

// Writes one piece with its looks as nested tags. Every closer is put in front of those before it,
// so they close in reverse order: bold and italic give <b><i>text</i></b>.
void appendPiece(std::string &out, const LookedPiece &piece, std::string_view accentColour)
{
    if (!piece.png.empty()) {
        out += "<img alt=\"\" src=\"data:image/png;base64,";
        out += encodeBase64(piece.png);
        out += "\">";
        return;
    }
    if (piece.text.empty()) return;
    const TextLook &look = piece.look;
    std::string closing;
    const auto open = [&](std::string_view opener, std::string_view closer) {
        out += opener;
        closing.insert(0, closer);
    };
    // The link is opened first and so encloses the other looks. The text serves as both the
    // address and what is shown.
    if (look.link) {
        out += "<a href=\"";
        appendEscaped(out, piece.text);
        out += "\">";
        closing = "</a>";
    }
    if (look.bold) open("<b>", "</b>");
    if (look.italic) open("<i>", "</i>");
    if (look.underline) open("<u>", "</u>");
    if (look.strike) open("<s>", "</s>");
    if (look.code) open("<code>", "</code>");
    if (look.accent && isHexColour(accentColour))
        open("<span style=\"color:" + std::string(accentColour) + "\">", "</span>");
    appendEscaped(out, piece.text);
    out += closing;
}

}  // namespace

// Works in two passes: it splits the pieces into lines, then writes each line as a list item or as
// plain content. Whether a line needs a <br> after it depends on the line that follows, so all
// lines must be known first.
std::string writeClipboardHtml(const std::vector<LookedPiece> &pieces, std::string_view accentColour)
{
    // The pieces split into lines first: a list item is a line.
    std::vector<std::vector<LookedPiece>> lines(1);
    // A line may be made of several pieces, and a piece may span several lines. There is at least
    // one line from the start, so back() is valid; an empty inner vector stands for a blank line.
    for (const LookedPiece &piece : pieces) {
        if (!piece.png.empty()) {
            lines.back().push_back(piece);
            continue;
        }
        std::string_view text = piece.text;
        for (;;) {
            const size_t end = text.find('\n');
            // When no line end is left, end is npos and substr takes the rest. "a\n" gives the
            // part "a" and then an empty last line.
            LookedPiece part{std::string(text.substr(0, end)), piece.look, {}};
            if (!part.text.empty()) lines.back().push_back(std::move(part));
            if (end == std::string_view::npos) break;
            lines.emplace_back();
            text.remove_prefix(end + 1);
        }
    }

    std::string out = "<html><head><meta charset=\"utf-8\"></head><body>";
    bool inList = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<LookedPiece> &line = lines[i];
        // The prefix must lie whole in the line's first piece; a prefix split between two pieces
        // does not make a list item.
        const bool item = !line.empty() && line.front().png.empty() && line.front().text.starts_with(listItemPrefix);
        if (item) {
            // The prefix goes, as <li> brings its own bullet. Items on neighbouring lines share
            // one <ul>, which the first line that is no item closes.
            line.front().text.erase(0, listItemPrefix.size());
            out += inList ? "<li>" : "<ul><li>";
            inList = true;
        } else if (inList) {
            out += "</ul>";
            inList = false;
        }
        for (const LookedPiece &piece : line) appendPiece(out, piece, accentColour);
        if (item) out += "</li>";
        else if (i + 1 < lines.size()) {
            // No <br> before a list, which starts on a line of its own anyway, and none after the
            // last line. The lines "a", "b" and an item "c" give a<br>b<ul><li>c</li></ul>.
            const std::vector<LookedPiece> &next = lines[i + 1];
            const bool nextItem = !next.empty() && next.front().png.empty() && next.front().text.starts_with(listItemPrefix);
            if (!nextItem) out += "<br>";
        }
    }
    // A list that runs to the last line has no later line to close it.
    if (inList) out += "</ul>";
    out += "</body></html>";
    return out;
}

// ---- HTML reader ------------------------------------------------------------------

namespace {

// The whitespace that gets collapsed. A no-break space is not among it and so survives as a
// character.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Changes ASCII letters alone, whatever the locale, and leaves UTF-8 bytes as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Lowers `text` but not `lowerWord`, which must be in lower case already or its capitals match
// nothing.
bool equalsLower(std::string_view text, std::string_view lowerWord)
{
    return text.size() == lowerWord.size() &&
           std::equal(text.begin(), text.end(), lowerWord.begin(), [](char a, char b) { return lower(a) == b; });
}

// Where `word` ("</script") next starts, any letter case, or npos.
size_t findLower(std::string_view text, size_t from, std::string_view lowerWord)
{
    // Tries the places where a "<" stands, so `lowerWord` has to start with one. Near the end of
    // the text substr comes out shorter, and the size comparison rejects it.
    for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1))
        if (equalsLower(text.substr(at, lowerWord.size()), lowerWord)) return at;
    return std::string_view::npos;
}

// Appends one code point as one to four bytes; U+2022 becomes E2 80 A2.
void appendUtf8(std::string &out, uint32_t code)
{
    // Zero, surrogates and values past the last code point have no place in the text and become
    // U+FFFD, the replacement character.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | code >> 6));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | code >> 12));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | code >> 18));
        out.push_back(char(0x80 | (code >> 12 & 0x3F)));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// UTF-16 with its byte order mark as UTF-8; anything else as it is.
std::string asUtf8(std::string_view html)
{
    const bool little = html.starts_with("\xFF\xFE");
    const bool big = html.starts_with("\xFE\xFF");
    if (!little && !big) return std::string(html.starts_with("\xEF\xBB\xBF") ? html.substr(3) : html);
    std::string out;
    out.reserve(html.size());
    // Starts after the two bytes of the mark; an odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < html.size(); i += 2) {
        const auto unit = [&](size_t at) {
            return little ? uint32_t(uint8_t(html[at])) | uint32_t(uint8_t(html[at + 1])) << 8
                          : uint32_t(uint8_t(html[at])) << 8 | uint32_t(uint8_t(html[at + 1]));
        };
        uint32_t code = unit(i);
        // A high and a low surrogate join into one code point: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. The bound i + 3 keeps the second unit inside the data. A
        // surrogate without its partner goes on to appendUtf8, which replaces it.
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < html.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, code);
    }
    return out;
}

struct NamedEntity {
    std::string_view name;
    uint32_t code;
};
// Names match in this exact letter case. A name that is not listed stays in the text as it was
// written.
constexpr std::array<NamedEntity, 12> namedEntities{{
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"bull", 0x2022}, {"copy", 0xA9}, {"shy", 0xAD},
}};

// Decodes the character reference at `text[at]` == '&' into `out`;
// returns where the text goes on. An unknown one stays as it is.
size_t decodeReference(std::string_view text, size_t at, std::string &out)
{
    const size_t semicolon = text.find(';', at);
    // A semicolon more than 12 bytes on is taken to belong to the text, not to this "&". Just the
    // "&" is written and reading goes on behind it, so the rest is copied as plain text.
    if (semicolon == std::string_view::npos || semicolon - at > 12) {
        out.push_back('&');
        return at + 1;
    }
    const std::string_view body = text.substr(at + 1, semicolon - at - 1);
    if (body.size() > 1 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        uint32_t code = 0;
        // from_chars takes no "x" in front, hence the cut above. Digits that do not fit 32 bits or
        // have something after them leave the reference as text: "&#x2022;" is a bullet, "&#12z;"
        // stays.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
            appendUtf8(out, code);
            return semicolon + 1;
        }
    }
    for (const NamedEntity &entity : namedEntities)
        if (body == entity.name) {
            appendUtf8(out, entity.code);
            return semicolon + 1;
        }
    out.push_back('&');
    return at + 1;
}

// What a tag means to the reader.
enum class TagKind { bold, italic, underline, strike, code, link, lineBreak, block, listItem, preformatted, skipped, other };

struct HtmlTagRow {
    std::string_view name;
    TagKind kind;
};
// clang-format off
constexpr std::array<HtmlTagRow, 38> htmlTags{{
    {"b", TagKind::bold}, {"strong", TagKind::bold},
    {"i", TagKind::italic}, {"em", TagKind::italic},
    {"u", TagKind::underline}, {"ins", TagKind::underline},
    {"s", TagKind::strike}, {"del", TagKind::strike}, {"strike", TagKind::strike},
    {"code", TagKind::code}, {"kbd", TagKind::code}, {"samp", TagKind::code}, {"tt", TagKind::code},
    {"a", TagKind::link},
    {"br", TagKind::lineBreak},
    {"p", TagKind::block}, {"div", TagKind::block}, {"ul", TagKind::block}, {"ol", TagKind::block},
    {"tr", TagKind::block}, {"table", TagKind::block}, {"blockquote", TagKind::block},
    {"h1", TagKind::block}, {"h2", TagKind::block}, {"h3", TagKind::block},
    {"h4", TagKind::block}, {"h5", TagKind::block}, {"h6", TagKind::block}, {"hr", TagKind::block},
    {"li", TagKind::listItem},
    {"pre", TagKind::preformatted},
    {"script", TagKind::skipped}, {"style", TagKind::skipped}, {"title", TagKind::skipped},
    {"template", TagKind::skipped}, {"noscript", TagKind::skipped}, {"textarea", TagKind::skipped},
    {"iframe", TagKind::skipped},
}};
// clang-format on

TagKind kindOf(std::string_view name)
{
    // A tag not in the table counts as `other`: the tag is dropped, the text inside it stays.
    for (const HtmlTagRow &row : htmlTags)
        if (equalsLower(name, row.name)) return row.kind;
    return TagKind::other;
}

// Builds the reader's result from text and tag events in document order. Text with the same look
// as the last piece joins it, otherwise a new piece starts. Pieces that lose their last character
// are removed, so the last character of the last piece shows whether a line has just begun.
class HtmlTextBuilder {
public:
    void text(std::string_view decoded)
    {
        // Works byte by byte, which does not split a UTF-8 character: the look cannot change
        // within one call unless a line end is pushed, so its bytes land in the same piece.
        for (char c : decoded) {
            if (preformatted_ == 0 && isSpace(c)) {
                // A run of whitespace is one space, none at a line's start.
                if (!atLineStart() && lastCharacter() != ' ') push(' ');
                continue;
            }
            push(c == '\r' ? '\n' : c);
        }
    }

    // Adds a line end even on an empty line, so two <br> in a row leave a blank line, which
    // block() would not.
    void lineBreak()
    {
        dropTrailingSpace();
        push('\n');
    }

    // A block starts or ends: a line of its own.
    void block()
    {
        // Trailing space goes first, as it would hide that the line is otherwise empty. Blocks
        // that open or close together share one line end.
        dropTrailingSpace();
        if (!atLineStart()) push('\n');
    }

    // block() comes before item_ is set, since a line end pushed by it clears item_. Set
    // afterwards, the flag covers the prefix and the item's text.
    void listItem()
    {
        block();
        item_ = true;
        push(listItemPrefix);
    }

    // Keeps a nesting depth for each kind, so in <b><strong>x</strong>y</b> the "y" is still bold.
    // The floor of 0 keeps a stray closing tag from cancelling a later opening one. A closing
    // block also ends the bullet look.
    void count(TagKind kind, bool opening)
    {
        int &depth = depths_[size_t(kind)];
        depth = std::max(0, depth + (opening ? 1 : -1));
        if (kind == TagKind::preformatted) preformatted_ = depth;
        if (kind == TagKind::block && !opening) item_ = false;
    }

    // Cuts the line ends left at the end by closing blocks, and moves the pieces out, so it is the
    // last call on a builder.
    std::vector<LookedPiece> finish()
    {
        dropTrailingSpace();
        while (!pieces_.empty() && !pieces_.back().text.empty() && pieces_.back().text.back() == '\n') {
            pieces_.back().text.pop_back();
            if (pieces_.back().text.empty()) pieces_.pop_back();
        }
        return std::move(pieces_);
    }

private:
    // The look for text arriving now, from the open tags. `accent` stays false, as no colour is
    // read from the HTML.
    TextLook look() const
    {
        TextLook found;
        found.bold = depths_[size_t(TagKind::bold)] > 0;
        found.italic = depths_[size_t(TagKind::italic)] > 0;
        found.underline = depths_[size_t(TagKind::underline)] > 0;
        found.strike = depths_[size_t(TagKind::strike)] > 0;
        found.code = depths_[size_t(TagKind::code)] > 0;
        found.link = depths_[size_t(TagKind::link)] > 0;
        found.bullet = item_;
        return found;
    }

    // With no text yet the answer is a line end, so the document's start counts as a line's start
    // and leading whitespace is dropped there.
    char lastCharacter() const { return pieces_.empty() || pieces_.back().text.empty() ? '\n' : pieces_.back().text.back(); }
    bool atLineStart() const { return lastCharacter() == '\n'; }

    // A space before a line's end is dropped, as a browser shows it.
    void dropTrailingSpace()
    {
        // Inside preformatted text spaces are content and stay.
        if (preformatted_ > 0 || lastCharacter() != ' ') return;
        pieces_.back().text.pop_back();
        if (pieces_.back().text.empty()) pieces_.pop_back();
    }

    void push(std::string_view text)
    {
        // The look is taken before a line end clears item_. Line ends get the plain look, so they
        // form a piece apart from styled text around them.
        TextLook now = look();
        // A line's end carries no look; it ends a list item.
        if (text == "\n") {
            now = TextLook{};
            item_ = false;
        }
        if (pieces_.empty() || pieces_.back().look != now) pieces_.push_back({{}, now, {}});
        pieces_.back().text += text;
    }
    void push(char c) { push(std::string_view(&c, 1)); }

    std::vector<LookedPiece> pieces_;
    // Indexed by TagKind; the size relies on `other` being the last enumerator.
    std::array<int, size_t(TagKind::other) + 1> depths_{};
    int preformatted_ = 0;
    bool item_ = false;
};

}  // namespace

// One pass over the document: the text up to the next "<", then the tag found there, until no "<"
// is left. Broken markup does not throw; a tag or comment cut short ends the text at that point.
std::vector<LookedPiece> readClipboardHtml(std::string_view raw)
{
    if (raw.size() > largestClipboardData)
        throw ClipboardFormatError("the HTML on the clipboard is larger than " +
                                   std::to_string(largestClipboardData >> 20) + " MB");
    // `text` and the views cut from it point into `html`, which has to live as long as they do.
    const std::string html = asUtf8(raw);
    const std::string_view text = html;
    HtmlTextBuilder builder;
    std::string decoded;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        // Text up to the next tag, with its references decoded.
        decoded.clear();
        const size_t textEnd = open == std::string_view::npos ? text.size() : open;
        for (size_t i = at; i < textEnd;) {
            const size_t amp = text.find('&', i);
            const size_t stop = amp == std::string_view::npos || amp > textEnd ? textEnd : amp;
            decoded.append(text.substr(i, stop - i));
            if (stop == textEnd) break;
            // The reference is looked up in the text before the next tag, so a semicolon inside or
            // beyond that tag cannot complete it.
            i = std::min(decodeReference(text.substr(0, textEnd), stop, decoded), textEnd);
        }
        // Removes zero bytes that stood in the source; a reference to zero has already become
        // U+FFFD.
        decoded.erase(std::remove(decoded.begin(), decoded.end(), '\0'), decoded.end());
        builder.text(decoded);
        if (open == std::string_view::npos) break;

        // A comment, a declaration or a processing instruction: left out.
        if (text.substr(open, 4) == "<!--") {
            // The search starts after the whole "<!--", so its own dashes cannot count as the end.
            // A comment left open takes the rest of the document with it.
            const size_t end = text.find("-->", open + 4);
            at = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        if (open + 1 < text.size() && (text[open + 1] == '!' || text[open + 1] == '?')) {
            const size_t end = text.find('>', open);
            at = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        const bool closing = open + 1 < text.size() && text[open + 1] == '/';
        const size_t nameStart = open + (closing ? 2 : 1);
        size_t nameEnd = nameStart;
        // A tag's name starts with a letter.
        if (nameEnd < text.size() && std::isalpha(uint8_t(text[nameEnd])) != 0)
            while (nameEnd < text.size() && std::isalnum(uint8_t(text[nameEnd])) != 0) ++nameEnd;
        // In "a < b" no letter follows the "<", so it is kept as text and reading goes on right
        // behind it.
        if (nameEnd == nameStart) {
            // "<" that starts no tag is text.
            builder.text("<");
            at = open + 1;
            continue;
        }
        // The tag ends at the first ">" outside a quoted attribute value.
        size_t end = nameEnd;
        // Holds the quote character that is open, or 0. In <a title="x>y"> the first ">" lies
        // inside the quotes and does not end the tag.
        char quote = 0;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= text.size()) break;  // a tag cut short ends the text
        const TagKind kind = kindOf(text.substr(nameStart, nameEnd - nameStart));
        const bool selfClosing = text[end - 1] == '/';
        at = end + 1;
        switch (kind) {
        case TagKind::skipped:
            // The content is jumped over, not parsed, as a "<" in a script is no tag. The closer
            // is searched without its ">", so "</script >" is found too. If there is none, the
            // rest of the document is left out.
            if (!closing && !selfClosing) {
                // Everything up to its own closing tag is left out.
                const std::string closer = "</" + std::string(text.substr(nameStart, nameEnd - nameStart));
                std::string lowered;
                for (char c : closer) lowered.push_back(lower(c));
                const size_t close = findLower(text, at, lowered);
                if (close == std::string_view::npos) return builder.finish();
                const size_t closeEnd = text.find('>', close);
                at = closeEnd == std::string_view::npos ? text.size() : closeEnd + 1;
            }
            break;
        case TagKind::lineBreak: builder.lineBreak(); break;
        case TagKind::block:
            builder.block();
            builder.count(kind, !closing);
            break;
        case TagKind::preformatted:
            // block() runs before the depth changes: at the opening tag a space before it is still
            // dropped, at the closing tag the spaces inside are still kept.
            builder.block();
            builder.count(kind, !closing);
            break;
        case TagKind::listItem:
            if (!closing) builder.listItem();
            else builder.block();
            break;
        case TagKind::other: break;
        default:
            // The inline looks. A self-closed <b/> is not counted, as no closing tag would follow
            // and the rest of the text would turn bold.
            if (!selfClosing) builder.count(kind, !closing);
        }
    }
    return builder.finish();
}
