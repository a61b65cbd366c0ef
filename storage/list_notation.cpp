/*
 * Writes style runs and picture entries as bracketed lists of quoted texts, and reads such lists
 * back. On the way out each text goes through quoteText, which escapes whatever would not survive
 * as plain visible characters. On the way in a BodyReader walks the body once with a single
 * position that its methods share and advance; the two parse functions nest its sequence calls and
 * pick each field by its place. They call finish last, and a malformed body throws instead of
 * yielding a partial list.
 */
#include "storage/list_notation.hpp"

#include "platform/utf8.hpp"

#include <stdexcept>
#include <string>

// ---- writing ---------------------------------------------------------------

namespace {

// The general categories whose characters are written as escapes.
constexpr int notPrintable[] = {
    category::control,   category::format,        category::surrogate,
    category::privateUse, category::unassigned,   category::lineSeparator,
    category::paragraphSeparator, category::spaceSeparator, category::unknown,
};

}  // namespace

// The ASCII test has to come first: the ordinary space belongs to a listed category and would
// otherwise be escaped. Beyond ASCII the table decides, so the no-break space U+00A0 is not
// printable.
bool isPrintableCodePoint(char32_t code)
{
    // ASCII needs no table: only its controls are not printable.
    if (code < 0x80) return code >= 0x20 && code != 0x7f;
    const int found = unicodeCategory(code);
    for (int kind : notPrintable)
        if (found == kind) return false;
    return true;
}

namespace {

// Writes the digits from the highest down: U+00A0 with two digits takes shifts 4 and 0 and gives
// "\xa0". Bits above the asked width are dropped, so the caller must choose a width that holds the
// code.
void appendEscape(std::string &out, char kind, char32_t code, int digits)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out.push_back('\\');
    out.push_back(kind);
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hexDigits[(code >> shift) & 0xF]);
}

// An empty group comes out as "()", which the reader takes back as no names.
void appendGroup(std::string &out, const std::vector<std::string> &names)
{
    out.push_back('(');
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += quoteText(names[i]);
    }
    // A group of one keeps its comma: "('bold',)".
    if (names.size() == 1) out.push_back(',');
    out.push_back(')');
}

}  // namespace

std::string quoteText(std::string_view text)
{
    const bool hasApostrophe = text.find('\'') != std::string_view::npos;
    const bool hasQuotation = text.find('"') != std::string_view::npos;
    // Apostrophes are the default. Double quotation marks are used only when they save escaping: a
    // text holding just an apostrophe, such as it's, becomes "it's", while one holding both kinds
    // stays in apostrophes with its own apostrophes escaped.
    const char quote = hasApostrophe && !hasQuotation ? '"' : '\'';

    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    size_t pos = 0;
    while (pos < text.size()) {
        // utf8::next moves pos past the character, so its first byte is remembered for the error
        // message and for copying the character below.
        const size_t at = pos;
        const char32_t code = utf8::next(text, pos);
        if (code == utf8::invalid)
            throw std::invalid_argument("text to quote is not valid UTF-8 at byte " + std::to_string(at));
        if (code == '\\' || code == static_cast<char32_t>(quote)) {
            out.push_back('\\');
            out.push_back(static_cast<char>(code));
        } else if (code == '\t') {
            out += "\\t";
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code < 0x20 || code == 0x7F) {
            // Catches the remaining ASCII controls, so the next branch can pass the rest of ASCII
            // without a category lookup.
            appendEscape(out, 'x', code, 2);
        } else if (code < 0x7F || isPrintableCodePoint(code)) {
            // Copies the character's own bytes, so nothing is encoded anew.
            out.append(text.substr(at, pos - at));
        } else if (code <= 0xFF) {
            appendEscape(out, 'x', code, 2);
        } else if (code <= 0xFFFF) {
            appendEscape(out, 'u', code, 4);
        } else {
            appendEscape(out, 'U', code, 8);
        }
    }
    out.push_back(quote);
    return out;
}

// One run looks like "['1.0', '1.4', ('bold',)]", and no runs give "[]". The reader knows the
// fields by their order alone, so a change of order here must be made in parseStyleRuns too.
std::string formatStyleRuns(const std::vector<StyleRun> &runs)
{
    std::string out = "[";
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i) out += ", ";
        out.push_back('[');
        out += quoteText(runs[i].start);
        out += ", ";
        out += quoteText(runs[i].end);
        out += ", ";
        appendGroup(out, runs[i].tags);
        out.push_back(']');
    }
    out.push_back(']');
    return out;
}

// The order stem, index, name is what parsePictureList expects.
std::string formatPictureList(const std::vector<PictureEntry> &entries)
{
    std::string out = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ", ";
        out.push_back('[');
        out += quoteText(entries[i].stem);
        out += ", ";
        out += quoteText(entries[i].index);
        out += ", ";
        out += quoteText(entries[i].name);
        out.push_back(']');
    }
    out.push_back(']');
    return out;
}

// ---- reading ---------------------------------------------------------------
//
// The parser follows the shape of the two bodies (a list of items of three
// fields, a field being a text or a group of texts), so it never nests deeper
// than three brackets whatever the input holds.

namespace {

// Reads a body from front to back without going back. It keeps only a view of the body and the
// section's pointer, so both must outlive it. Each reading method leaves the position just past
// what it took, and every error ends in fail, which throws.
class BodyReader {
public:
    BodyReader(std::string_view body, const char *section) : body_(body), section_(section) {}

    [[noreturn]] void fail(size_t at, const std::string &what) const
    {
        throw NoteFormatError(section_, at, what);
    }

    size_t pos() const { return pos_; }

    void skipSpace()
    {
        while (pos_ < body_.size()) {
            const char c = body_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') break;
            ++pos_;
        }
    }

    // A bracketed sequence opened by one of `openers` ("[" or "("); calls
    // item(i) for each item, with the reader at the item. Items are
    // separated by commas; a comma may follow the last item. Returns the
    // number of items.
    template <class Item>
    size_t sequence(std::string_view openers, const char *what, Item item)
    {
        skipSpace();
        if (pos_ >= body_.size() || openers.find(body_[pos_]) == std::string_view::npos)
            fail(pos_, std::string("expected ") + what + found());
        // The closing bracket must match the opening one, so "(...]" is refused even where either
        // opener is allowed.
        const char close = body_[pos_] == '[' ? ']' : ')';
        // Kept so that a missing closing bracket is reported where the sequence began, not at the
        // end of the body.
        const size_t opened = pos_++;
        size_t count = 0;
        skipSpace();
        // An empty sequence returns before item is ever called.
        if (pos_ < body_.size() && body_[pos_] == close) {
            ++pos_;
            return 0;
        }
        for (;;) {
            // The item gets its index from 0 and must move the reader past itself. By the time it
            // returns, count already includes it.
            item(count++);
            skipSpace();
            if (pos_ >= body_.size())
                fail(opened, std::string("the bracket opened here is never closed with '") + close + "'");
            if (body_[pos_] == close) {
                ++pos_;
                return count;
            }
            if (body_[pos_] != ',') fail(pos_, std::string("expected ',' or '") + close + "'" + found());
            ++pos_;
            skipSpace();
            // A comma may be followed by the end: "('bold',)" leaves here with a count of 1. A
            // second comma would instead be handed to item as the start of an item.
            if (pos_ < body_.size() && body_[pos_] == close) {
                ++pos_;
                return count;
            }
        }
    }

    // A text between apostrophes or double quotation marks.
    std::string text(const char *what)
    {
        skipSpace();
        if (pos_ >= body_.size() || (body_[pos_] != '\'' && body_[pos_] != '"'))
            fail(pos_, std::string("expected ") + what + " in quotation marks" + found());
        const char quote = body_[pos_];
        const size_t opened = pos_++;
        std::string out;
        for (;;) {
            // Copy the plain stretch up to the next character that matters.
            size_t stop = pos_;
            // Comparing single bytes is enough: in UTF-8 the bytes of a longer character are all
            // 0x80 or above, so none can pass for a quote, backslash or line end.
            while (stop < body_.size()) {
                const char c = body_[stop];
                if (c == quote || c == '\\' || c == '\n' || c == '\r') break;
                ++stop;
            }
            out.append(body_.substr(pos_, stop - pos_));
            pos_ = stop;
            if (pos_ >= body_.size()) fail(opened, "the text that starts here is never closed");
            const char c = body_[pos_];
            if (c == quote) {
                ++pos_;
                return out;
            }
            // A line end must be written as an escape, as quoteText does. A quotation mark left
            // open is thus reported on its own line instead of swallowing the lines after it.
            if (c != '\\') fail(pos_, "line end inside a text");
            escape(out, opened);
        }
    }

    // Has to be called after the outermost sequence, which stops at its own closing bracket and
    // does not look further.
    void finish()
    {
        skipSpace();
        if (pos_ < body_.size()) fail(pos_, "unexpected text after the list" + found());
    }

private:
    // " (found ...)" describing the byte at the reader.
    std::string found() const
    {
        if (pos_ >= body_.size()) return " (found the end of the section)";
        return " (found " + describe(body_[pos_]) + ")";
    }

    // Describes one byte, not a whole character: a visible ASCII character is shown in
    // apostrophes, anything else as a number, so a space reads "byte 0x20". The unsigned cast
    // keeps bytes above 0x7F from turning into negative table indices.
    static std::string describe(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) return std::string("'") + c + "'";
        static constexpr char hexDigits[] = "0123456789ABCDEF";
        return std::string("byte 0x") + hexDigits[byte >> 4] + hexDigits[byte & 0xF];
    }

    void escape(std::string &out, size_t opened)
    {
        // The offset of the backslash, where a bad escape is reported; a body that ends inside the
        // escape is reported at the text's opening quote instead.
        const size_t at = pos_++;
        if (pos_ >= body_.size()) fail(opened, "the text that starts here is never closed");
        const char kind = body_[pos_++];
        switch (kind) {
        case '\\':
        case '\'':
        case '"': out.push_back(kind); return;
        case 't': out.push_back('\t'); return;
        case 'n': out.push_back('\n'); return;
        case 'r': out.push_back('\r'); return;
        case 'x': return codeEscape(out, at, 2);
        case 'u': return codeEscape(out, at, 4);
        case 'U': return codeEscape(out, at, 8);
        default: fail(at, "unknown escape: backslash followed by " + describe(kind));
        }
    }

    // Takes exactly the given number of digits, in either case. The number is a code point, not a
    // byte: "\xe9" gives 14 * 16 + 9 = 233, which is appended as the two UTF-8 bytes C3 A9.
    void codeEscape(std::string &out, size_t at, int digits)
    {
        char32_t code = 0;
        for (int i = 0; i < digits; ++i, ++pos_) {
            const char c = pos_ < body_.size() ? body_[pos_] : '\0';
            int value = -1;
            if (c >= '0' && c <= '9') value = c - '0';
            else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
            if (value < 0 || pos_ >= body_.size())
                fail(at, "escape needs " + std::to_string(digits) + " hexadecimal digits");
            // Eight digits fill the 32 bits exactly, so no digit is lost before the range check.
            code = (code << 4) | static_cast<char32_t>(value);
        }
        // Surrogates are refused even in pairs, so a character above U+FFFF has to be written with
        // the eight-digit form, such as "\U0001f600".
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail(at, "escape names no Unicode character");
        utf8::append(out, code);
    }

    std::string_view body_;
    const char *section_;
    size_t pos_ = 0;
};

}  // namespace

// The outer sequence yields runs, the middle one a run's fields, the inner one its tag names. "[]"
// gives no runs, but an empty body is an error. Indices are taken as plain texts; whether they
// name a position is not checked here.
std::vector<StyleRun> parseStyleRuns(std::string_view body)
{
    BodyReader reader(body, "style");
    std::vector<StyleRun> runs;
    reader.sequence("[", "'[' opening the list of style runs", [&](size_t) {
        reader.skipSpace();
        // Taken after the spacing, so that a run with too few fields is reported at its opening
        // bracket.
        const size_t itemStart = reader.pos();
        StyleRun run;
        // Runs may stand in either kind of bracket, although formatStyleRuns writes square ones.
        const size_t fields = reader.sequence("[(", "'[' opening a style run", [&](size_t field) {
            switch (field) {
            case 0: run.start = reader.text("the run's start index"); break;
            case 1: run.end = reader.text("the run's end index"); break;
            case 2:
                reader.sequence("([", "'(' opening the run's group of tag names",
                                [&](size_t) { run.tags.push_back(reader.text("a tag name")); });
                break;
            // Reached as soon as a fourth field begins, before any of it is read. A comma after
            // the third field alone does not lead here.
            default: reader.fail(reader.pos(), "a style run has three fields; this is a fourth");
            }
        });
        // Too few fields show only once the run's bracket has closed, hence the check on the
        // returned count.
        if (fields < 3)
            reader.fail(itemStart, "a style run needs three fields (start, end, tag names); this one has " +
                                       std::to_string(fields));
        runs.push_back(std::move(run));
    });
    reader.finish();
    return runs;
}

// Works like parseStyleRuns, with three plain texts as the fields and so one level of brackets
// less.
std::vector<PictureEntry> parsePictureList(std::string_view body)
{
    BodyReader reader(body, "images");
    std::vector<PictureEntry> entries;
    reader.sequence("[", "'[' opening the picture list", [&](size_t) {
        reader.skipSpace();
        const size_t itemStart = reader.pos();
        PictureEntry entry;
        const size_t fields = reader.sequence("[(", "'[' opening a picture entry", [&](size_t field) {
            switch (field) {
            case 0: entry.stem = reader.text("the picture's path stem"); break;
            case 1: entry.index = reader.text("the picture's text index"); break;
            case 2: entry.name = reader.text("the picture's name"); break;
            default: reader.fail(reader.pos(), "a picture entry has three fields; this is a fourth");
            }
        });
        if (fields < 3)
            reader.fail(itemStart,
                        "a picture entry needs three fields (path stem, index, name); this one has " +
                            std::to_string(fields));
        entries.push_back(std::move(entry));
    });
    reader.finish();
    return entries;
}
