// The note file format: writing a note document and reading a note file
// back into its parts. No toolkit here: the text area's side is the
// adapter's (app/text_area.hpp).
#pragma once

#include "note/picture_entry.hpp"
#include "platform/text_encoding.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct StyleRun {
    std::string start;
    std::string end;                // "end" for the last run
    std::vector<std::string> tags;  // as the text area lists them
    bool operator==(const StyleRun &) const = default;
};

// The largest note file that is opened or read by Clear Cache: 64 MB,
// some 30,000 pages of text. Anything bigger is no sticky note, and
// reading it whole into the text area would take the window minutes and
// gigabytes; it is refused, naming the file, before a byte is read.
inline constexpr std::uintmax_t largestNoteFile = 64u << 20;

// A note file that cannot be read: says what and where.
class NoteFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static constexpr size_t noOffset = static_cast<size_t>(-1);
    // `offset` counts bytes from the start of the section's body.
    NoteFormatError(const std::string &section, size_t offset, const std::string &what)
        : std::runtime_error(section + " section" +
                             (offset == noOffset ? std::string() : ", offset " + std::to_string(offset)) +
                             ": " + what),
          section_(section), offset_(offset) {}
    const std::string &section() const { return section_; }
    size_t offset() const { return offset_; }

private:
    std::string section_;
    size_t offset_ = noOffset;
};

// A note as its file holds it.
struct NoteDocument {
    std::string text;                   // the text area's text, "1.0" to "end", pictures skipped
    std::vector<StyleRun> runs;         // over the text with every picture one position
    std::vector<PictureEntry> pictures;
    std::string themeLine;              // "accentyellow()"
};

// A note file as the reader finds it: its document, and which sections it
// holds. A section that is absent leaves its part of the document empty.
struct NoteFile {
    // The text is the content without the line ends at its end (the text
    // area adds its own); the theme line is the section's body, unmatched.
    NoteDocument document;
    bool hasStyle = false;
    bool hasImages = false;
    bool hasColortheme = false;
    // False for a file with text but no section and no content marker:
    // some other text file, which a save never writes over.
    bool isNote = false;
};

// No note file has a picture this many lines past its text; a larger
// index is taken as this many lines past the end of the text.
inline constexpr long largestAddedLines = 10'000;

// The whole text of a note file for `note`. Lines end with LF; the storage
// layer turns them into the platform's line ends.
std::string writeNoteText(const NoteDocument &note);

// List notation, as used by the style and images sections.
std::string formatStyleRuns(const std::vector<StyleRun> &runs);
std::string formatPictureList(const std::vector<PictureEntry> &entries);
std::string quoteText(std::string_view text);

// Reads a note file's text (any line ends). Throws NoteFormatError.
NoteFile parseNoteText(std::string_view text);

// The picture list of a note file's text, nullopt when it has no images
// section; the other sections are not looked at. Throws NoteFormatError.
std::optional<std::vector<PictureEntry>> readImagesSection(std::string_view text);

// A tag name from a file without its leading and trailing "}", "{", "/",
// "." and "\".
std::string cleanTagName(const std::string &name);
