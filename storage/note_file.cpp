// The note file: reading, saving, rescuing and listing notes.
#include "storage/note_file.hpp"

#include "platform/program_directory.hpp"
#include "platform/read_file.hpp"
#include "platform/text_encoding.hpp"
#include "platform/utf8_paths.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <regex>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Tk's own name for the selection.
constexpr std::string_view selectionTag = "sel";

// Run boundaries are positions: line.column or "end", possibly out of range
// or with a character offset, which Tk clamps. Indices naming marks, tags or
// pictures would mean something else once the text is replaced, so they
// are refused before anything is touched.
void checkRunIndices(const std::vector<StyleRun> &runs)
{
    static const std::regex index(R"((-?\d{1,9}\.-?\d{1,9}|end)([+-]\d{1,9}c)?)");
    for (size_t i = 0; i < runs.size(); ++i)
        for (const std::string *boundary : {&runs[i].start, &runs[i].end})
            if (!std::regex_match(*boundary, index))
                throw NoteFormatError("style", NoteFormatError::noOffset,
                                      "run " + std::to_string(i + 1) + ": \"" + *boundary +
                                          "\" is not a line.column index");
}

// The text area's text once an open has inserted `content` and embedded
// the pictures: a picture on a line past the text's last one gets its line
// back, and the text area ends the text with a line end of its own.
std::string textAsShown(const std::string &content, const std::vector<PictureEntry> &pictures)
{
    const long contentLines = 1 + static_cast<long>(std::count(content.begin(), content.end(), '\n'));
    std::vector<long> lines;
    for (const PictureEntry &picture : pictures) {
        long line = 0;
        std::from_chars(picture.index.data(), picture.index.data() + picture.index.size(), line);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    long lastLine = contentLines;
    for (long line : lines)
        if (line > lastLine) lastLine += std::min(line - lastLine, largestAddedLines);
    return content + std::string(static_cast<size_t>(lastLine - contentLines + 1), '\n');
}

// The style runs as the text area reports them (app/text_area.hpp) once an
// open has applied `runs`: the selection left out, neighbouring runs with
// the same tags one run, a place without tags after the first run one
// empty name, and a text without runs one run without tags.
std::vector<StyleRun> runsAsShown(const std::vector<StyleRun> &runs)
{
    std::vector<StyleRun> shown;
    std::vector<std::string> previous;  // the last run's tags, before an empty name stood in for none
    for (const StyleRun &run : runs) {
        std::vector<std::string> tags;
        for (const std::string &tag : run.tags)
            if (cleanTagName(tag) != selectionTag) tags.push_back(tag);
        if (!shown.empty() && shown.back().end == run.start && tags == previous) {
            shown.back().end = run.end;
            continue;
        }
        previous = tags;
        if (tags.empty() && !shown.empty()) tags.emplace_back();
        shown.push_back({run.start, run.end, std::move(tags)});
    }
    if (shown.empty()) shown.push_back({"1.0", "end", {}});
    return shown;
}

// The local time in a form a file name can hold: "2026-12-17 18.04.31".
std::string fileNameTime()
{
    const std::time_t now = std::time(nullptr);
    const std::tm *local = std::localtime(&now);
    if (!local) throw std::runtime_error("cannot read the local time");
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", local);
    return text;
}

std::string noteBytes(const std::string &path, const std::string &text, const char *action)
{
    try {
        return encodeNoteText(text);
    } catch (const std::exception &error) {
        throw std::runtime_error(std::string("cannot ") + action + " " + path + ": " + error.what());
    }
}

// The file clock's epoch differs between platforms: taken across by the
// two clocks' present moments.
long long secondsSinceEpoch(fs::file_time_type time)
{
    const auto system = std::chrono::system_clock::now() +
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            time - fs::file_time_type::clock::now());
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

}  // namespace

std::string readNoteFileText(const fs::path &file)
{
    return decodeNoteBytes(platform::readWholeFile(file, largestNoteFile));
}

std::runtime_error noteOpenError(const std::string &path, const std::string &why)
{
    return std::runtime_error("cannot open note " + path + ": " + why);
}

ReadNote readNote(const std::string &path)
{
    ReadNote note;
    note.identity = platform::fileIdentity(utf8Path(path));
    const std::string text = readNoteFileText(utf8Path(path));
    try {
        note.file = parseNoteText(text);
        checkRunIndices(note.file.document.runs);
    } catch (const std::exception &error) {
        throw noteOpenError(path, error.what());
    }
    if (note.file.isNote) {
        const NoteDocument &read = note.file.document;
        note.shownText = writeNoteText(
            {textAsShown(read.text, read.pictures), runsAsShown(read.runs), read.pictures, read.themeLine});
    }
    return note;
}

SavedNote saveNoteFile(const std::string &path, const std::string &text,
                       const std::optional<platform::FileIdentity> &lastIdentity)
{
    const std::string bytes = noteBytes(path, text, "save note");
    const fs::path file = utf8Path(path);
    std::optional<platform::FileIdentity> written;
    if (lastIdentity && platform::fileIdentity(file))
        written = platform::replaceFileIfUnchanged(file, bytes, *lastIdentity);
    else
        written = platform::replaceFileAtomically(file, bytes);
    if (written) return {path, *written, false};
    const fs::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const platform::NewFile copy = platform::writeNewFile(
        folder, utf8Text(file.stem()) + " (conflict " + fileNameTime() + ")", noteExtension, bytes);
    return {utf8Text(copy.path), copy.identity, true};
}

platform::FileIdentity saveNoteFileAs(const std::string &path, const std::string &text)
{
    return platform::replaceFileAtomically(utf8Path(path), noteBytes(path, text, "save note as"));
}

RescuedNote rescueNoteFile(const fs::path &notesFolder, const std::string &text)
{
    const std::string bytes = noteBytes(utf8Text(notesFolder), text, "rescue the note into");
    const std::string stem = "rescued " + fileNameTime();
    struct Place {
        fs::path folder;
        bool ours;  // made when missing
    };
    std::vector<Place> places{{notesFolder, false}};
    RescuedNote rescued;
    auto refused = [&](const std::string &why) {
        rescued.refusals += (rescued.refusals.empty() ? "" : "; ") + why;
    };
    try {
        places.push_back({platform::userDataDirectory(), true});
    } catch (const std::exception &error) {
        refused(error.what());
    }
    try {
        places.push_back({platform::homeDirectory(), false});
    } catch (const std::exception &error) {
        refused(error.what());
    }
    for (const Place &place : places) {
        try {
            if (place.ours) {
                platform::claimPrivateDirectory(place.folder);  // never a folder another user holds
                platform::makePrivateDirectories(place.folder);
            }
            rescued.file = platform::writeNewFile(place.folder, stem, noteExtension, bytes);
            return rescued;
        } catch (const std::exception &error) {
            refused(error.what());
        }
    }
    return rescued;
}

std::vector<ListedNote> listNotes(const fs::path &folder)
{
    std::vector<ListedNote> notes;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        ListedNote note;
        note.file = entry->path();
        if (note.file.extension() != noteExtension) continue;
        std::error_code timeError;
        const auto changed = fs::last_write_time(note.file, timeError);
        if (!timeError) note.changedSeconds = secondsSinceEpoch(changed);
        try {
            note.text = parseNoteText(readNoteFileText(note.file)).document.text;
        } catch (const std::exception &) {
            // Listed all the same, without its text.
        }
        notes.push_back(std::move(note));
    }
    std::stable_sort(notes.begin(), notes.end(), [](const ListedNote &a, const ListedNote &b) {
        return a.changedSeconds != b.changedSeconds ? a.changedSeconds > b.changedSeconds : a.file < b.file;
    });
    return notes;
}
