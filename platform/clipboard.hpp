// The clipboard with more than text on it: what a copy offers, and what a
// paste takes, best first. X11 (x11/clipboard.cpp): CLIPBOARD, and PRIMARY
// for the middle click; Windows (win32/clipboard.cpp): its one clipboard.
#pragma once

#include <cstddef>
#include <string>

// The program's own clipboard form: a copied piece of a note, exactly
// (storage/rich_clipboard.hpp writes and reads it).
inline constexpr const char *noteFragmentType = "application/x-scrivlet-note";

// Nothing larger is read from the clipboard: as with a note file, more is
// no sticky note.
inline constexpr size_t largestClipboardData = 64u << 20;

namespace platform {

// The selections of X11; Windows has the clipboard alone.
enum class Selection { clipboard, primary };

// What a copy offers: the text, the same as HTML, and the program's own
// form (storage/rich_clipboard.hpp). Empty ones are not offered.
struct ClipboardOffer {
    std::string text;
    std::string html;
    std::string note;
};

// Makes this window the clipboard's owner with `offer` on it.
void offerClipboard(const ClipboardOffer &offer);

// For the selection PRIMARY, which the text area `widget` owns while text
// is selected in it: each of `htmlCommand` and `noteCommand` (Tcl commands
// of no words) gives the selected text in that form when another program
// asks for it. Nothing on Windows.
void offerSelectionForms(const std::string &widget, const std::string &htmlCommand, const std::string &noteCommand);

// What a paste found, in the first form the owner offered of: the
// program's own, a PNG picture, HTML, text.
struct ClipboardContent {
    enum class Kind { nothing, note, png, html, text };
    Kind kind = Kind::nothing;
    std::string data;  // UTF-8 for the text forms, the file's bytes for a PNG
};

// Reads `selection`. Nothing on it: Kind::nothing. Throws
// std::runtime_error naming the selection and what failed when its owner
// goes away or does not answer, or sends more than 64 MB.
ClipboardContent readClipboard(Selection selection);

}  // namespace platform
