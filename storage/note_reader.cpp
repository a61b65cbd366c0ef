// Reading a note file: line ends, the sections and the content.
#include "storage/note_format.hpp"

#include "storage/list_notation.hpp"

#include <string>

namespace {

struct SectionMarkers {
    const char *name;
    std::string_view opener;  // opening marker and its line end
    std::string_view closer;  // line end and closing marker
};

constexpr SectionMarkers styleSection{"style", "<style>\n", "\n</style>"};
constexpr SectionMarkers imagesSection{"images", "<images>\n", "\n</images>"};
constexpr SectionMarkers colorthemeSection{"colortheme", "<colortheme>\n", "\n</colortheme>"};

// CR LF, a lone CR and a lone LF all become one LF.
std::string normaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t cr = text.find('\r', pos);
        if (cr == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, cr - pos));
        out.push_back('\n');
        pos = cr + 1;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
    return out;
}

struct Section {
    size_t opener;          // where its opening marker starts
    std::string_view body;
};

// The body runs from just after the last opener that has a closer after it
// up to the last closer. The closer's line end is never the opener's own.
std::optional<Section> locateSection(std::string_view text, const SectionMarkers &markers)
{
    const size_t closer = text.rfind(markers.closer);
    if (closer == std::string_view::npos || closer < markers.opener.size()) return std::nullopt;
    const size_t opener = text.rfind(markers.opener, closer - markers.opener.size());
    if (opener == std::string_view::npos) return std::nullopt;
    const size_t body = opener + markers.opener.size();
    return Section{opener, text.substr(body, closer - body)};
}

std::optional<std::string_view> findSection(std::string_view text, const SectionMarkers &markers)
{
    if (auto section = locateSection(text, markers)) return section->body;
    return std::nullopt;
}

// In a file laid out as the writer lays it out, the content is exactly what
// stands between its first line "<content>" and the "</content>" line that
// comes just before the style section in use, less the line ends at its
// end (the text area adds its own). The note's text may then hold marker
// lines of its own. nullopt for any other file.
std::optional<std::string> writerLaidContent(std::string_view text)
{
    static constexpr std::string_view opener = "<content>\n";
    static constexpr std::string_view closer = "\n</content>\n\n";
    const std::optional<Section> style = locateSection(text, styleSection);
    if (!text.starts_with(opener) || !style || style->opener < opener.size() + closer.size()) return std::nullopt;
    const size_t closerAt = style->opener - closer.size();
    if (text.substr(closerAt, closer.size()) != closer) return std::nullopt;
    std::string_view content = text.substr(opener.size(), closerAt - opener.size());
    while (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    return std::string(content);
}

// The content: everything before the first "<style>", without the
// "<content>" openers, and without each "</content>" closer (followed by
// two line ends) together with the run of line ends before it.
std::string cutContent(std::string_view text)
{
    static constexpr std::string_view styleMarker = "<style>";
    static constexpr std::string_view opener = "<content>\n";
    static constexpr std::string_view closer = "</content>\n\n";

    if (const size_t style = text.find(styleMarker); style != std::string_view::npos)
        text = text.substr(0, style);

    std::string withoutOpeners;
    withoutOpeners.reserve(text.size());
    for (size_t pos = 0;;) {
        const size_t found = text.find(opener, pos);
        withoutOpeners.append(text.substr(pos, found - pos));
        if (found == std::string_view::npos) break;
        pos = found + opener.size();
    }

    const std::string_view rest = withoutOpeners;
    std::string content;
    content.reserve(rest.size());
    for (size_t pos = 0;;) {
        const size_t found = rest.find(closer, pos);
        if (found == std::string_view::npos) {
            content.append(rest.substr(pos));
            break;
        }
        // The line ends before the closer go with it, back to where the
        // previous removal ended.
        size_t cut = found;
        while (cut > pos && rest[cut - 1] == '\n') --cut;
        content.append(rest.substr(pos, cut - pos));
        pos = found + closer.size();
    }
    return content;
}

// A content marker as the reader takes it: an opener with its line end,
// or a closer at the start of a line.
bool hasContentMarker(std::string_view text)
{
    return text.find("<content>\n") != std::string_view::npos || text.starts_with("</content>") ||
           text.find("\n</content>") != std::string_view::npos;
}

}  // namespace

NoteFile parseNoteText(std::string_view raw)
{
    const std::string text = normaliseLineEnds(raw);
    NoteFile note;
    NoteDocument &document = note.document;
    if (auto body = findSection(text, styleSection)) {
        document.runs = parseStyleRuns(*body);
        note.hasStyle = true;
    }
    if (auto body = findSection(text, imagesSection)) {
        document.pictures = parsePictureList(*body);
        note.hasImages = true;
    }
    if (auto body = findSection(text, colorthemeSection)) {
        document.themeLine = std::string(*body);
        note.hasColortheme = true;
    }
    // An empty file has nothing to keep: it is a note with nothing in it yet.
    note.isNote = note.hasStyle || note.hasImages || note.hasColortheme || hasContentMarker(text) || text.empty();
    // Some other text file is its text, all of it.
    if (!note.isNote) document.text = text;
    else if (auto content = writerLaidContent(text)) document.text = std::move(*content);
    else document.text = cutContent(text);
    return note;
}

std::optional<std::vector<PictureEntry>> readImagesSection(std::string_view raw)
{
    const std::string text = normaliseLineEnds(raw);
    if (auto body = findSection(text, imagesSection)) return parsePictureList(*body);
    return std::nullopt;
}

std::string cleanTagName(const std::string &name)
{
    static constexpr const char *stripped = "}{/.\\";
    const size_t first = name.find_first_not_of(stripped);
    if (first == std::string::npos) return {};
    const size_t last = name.find_last_not_of(stripped);
    return name.substr(first, last - first + 1);
}

