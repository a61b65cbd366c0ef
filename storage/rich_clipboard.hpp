// What a copied piece of a note becomes on the clipboard, and back: the
// program's own form (its runs of tagged text and its pictures, exactly),
// and HTML for other programs. No toolkit here: the text area's side is
// app/rich_clipboard.cpp's, the clipboard itself the platform's.
#pragma once

#include "platform/clipboard.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One piece of a copied fragment, in text order: text with the text area's
// tags on it, or a picture (its cached PNG's bytes) when `png` is not empty.
struct FragmentPiece {
    std::string text;
    std::vector<std::string> tags;
    std::string png;
    bool operator==(const FragmentPiece &) const = default;
};
using NoteFragment = std::vector<FragmentPiece>;

// A clipboard content that cannot be read: says what is wrong with it.
class ClipboardFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fragment in the program's own clipboard type, and back. The reader
// throws ClipboardFormatError for anything the writer did not write.
std::string writeNoteFragment(const NoteFragment &fragment);
NoteFragment readNoteFragment(std::string_view data);

// ---- HTML ------------------------------------------------------------------

// How a piece of text looks, in the terms HTML has for it.
struct TextLook {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool code = false;
    bool link = false;    // the text is the address it links to
    bool accent = false;  // in the accent colour
    bool bullet = false;  // a list item (HTML reader only; the writer reads the prefix)
    bool operator==(const TextLook &) const = default;
};

// One run of HTML-side text, or a picture when `png` is not empty.
struct LookedPiece {
    std::string text;
    TextLook look;
    std::string png;
    bool operator==(const LookedPiece &) const = default;
};

// Tab, U+2022 BULLET, two spaces: what starts a list item's line.
inline constexpr std::string_view listItemPrefix = "\t\u2022  ";

// The pieces as an HTML document: the looks as b, i, u, s, code, a href
// and a span in `accentColour`; lines that start with listItemPrefix as a
// list; pictures as img elements carrying their PNG as a data: address.
std::string writeClipboardHtml(const std::vector<LookedPiece> &pieces, std::string_view accentColour);

// The text of an HTML document with the looks it maps onto: b and strong,
// i and em, u, s, del and strike, code, a (its text becomes a link); li
// starts a list item's line. Everything else is plain text; script, style
// and the like are left out, and nothing is fetched or run. Whitespace is
// collapsed as a browser would. UTF-8, or UTF-16 with its byte order mark.
// Throws ClipboardFormatError when `html` passes largestClipboardData.
std::vector<LookedPiece> readClipboardHtml(std::string_view html);

// Base64 (RFC 4648, with padding), and back; decoding skips whitespace
// and throws ClipboardFormatError on anything else that is not base64.
std::string encodeBase64(std::string_view bytes);
std::string decodeBase64(std::string_view text);
