/*
 * Keeps the autostart entry of a window's note in step with the note. The window's part holds
 * whether entries are wanted, the last place seen and the entry last written; keepNoteAtLogin does
 * nothing until the first two are set, so enableAutostartEntries and rememberNotePlace must come
 * before it. Writing and removing both make the note path absolute, hash it into a file name and
 * join that to the platform's autostart folder, which is how a removal finds what an earlier run
 * wrote.
 */
#include "app/autostart.hpp"

#include "platform/autostart_entry.hpp"
#include "platform/process.hpp"
#include "platform/program_directory.hpp"
#include "platform/tcl.hpp"
#include "platform/utf8_paths.hpp"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The window's side of its autostart entries: a part of the note window.
struct Autostart {
    bool enabled = false;
    std::optional<NotePlace> lastPlace;
    std::optional<fs::path> entryOfWindow;  // the entry this window wrote last
};

// The absolute note path, links resolved as far as they exist.
fs::path absoluteNote(const std::string &notePath)
{
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(utf8Path(notePath)), error);
    // With an error the links stay unresolved, but the path is still absolute and without "." or
    // ".." parts, so a name can be made from it.
    if (error) path = fs::absolute(utf8Path(notePath)).lexically_normal();
    return path;
}

std::optional<fs::path> entryFile(const fs::path &absolute)
{
    const std::optional<fs::path> folder = platform::autostartFolder();
    if (!folder) return std::nullopt;
    return *folder / autostartEntryName(absolute);
}

// A string value of a desktop entry: '\' doubled, control characters as
// their escapes.
std::string stringValue(const std::string &text)
{
    std::string value;
    for (char c : text) {
        if (c == '\\') value += "\\\\";
        else if (c == '\n') value += "\\n";
        else if (c == '\t') value += "\\t";
        else if (c == '\r') value += "\\r";
        else value += c;
    }
    return value;
}

}  // namespace

void enableAutostartEntries(NoteWindow &window) { window.part<Autostart>().enabled = true; }

void rememberNotePlace(NoteWindow &window, NotePlace place) { window.part<Autostart>().lastPlace = place; }
std::optional<NotePlace> rememberedNotePlace(NoteWindow &window) { return window.part<Autostart>().lastPlace; }

std::string autostartEntryName(const fs::path &absoluteNote)
{
    // FNV-1a over the path's bytes: the same file, the same entry.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : utf8Text(absoluteNote)) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would give another hash and so another entry name.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits, padded with zeros, and the closing null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("scrivlet-note-") + hex + platform::autostartEntrySuffix();
}

std::string execArgument(const std::string &word)
{
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The word a$5% is "a\$5%%" at this point and "a\\$5%%" once stringValue has doubled the
    // backslash; one backslash in the word ends as four.
    return stringValue(quoted);
}

std::string autostartEntryText(const fs::path &program, const fs::path &note, NotePlace place)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Scrivlet note " + stringValue(utf8Text(note.filename())) + "\n"
           "Comment=Brings this note back at login; closing the note takes this entry away\n"
           "Exec=" + execArgument(utf8Text(program)) + " --restore --position=" + placeText(place) + " " +
           execArgument(utf8Text(note)) + "\n"
           "Icon=scrivlet\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void keepNoteAtLogin(NoteWindow &window, const std::string &notePath, bool dropPrevious)
{
    // The names refer to the window's own part, so setting entryOfWindow below lasts until the
    // next call.
    auto &[enabled, lastPlace, entryOfWindow] = window.part<Autostart>();
    if (!enabled || !lastPlace) return;
    try {
        const fs::path note = absoluteNote(notePath);
        const std::optional<fs::path> entry = entryFile(note);
        if (!entry) return;
        std::error_code error;
        fs::create_directories(entry->parent_path(), error);
        const fs::path program = platform::runningExecutable();
        platform::writeAutostartEntry(
            *entry, {program,
                     {"--restore", "--position=" + placeText(*lastPlace), utf8Text(note)},
                     "Brings the note " + utf8Text(note.filename()) + " back at login",
                     autostartEntryText(program, note, *lastPlace)});
        // The old entry goes after the new one is written, so an exception while writing leaves it
        // in place. When both are the same file, removing it would delete the entry just written.
        if (dropPrevious && entryOfWindow && *entryOfWindow != *entry) fs::remove(*entryOfWindow, error);
        entryOfWindow = entry;
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot keep the note for the next login: ") + error.what());
    }
}

void forgetNoteAtLogin(NoteWindow &window, const std::string &notePath)
{
    // The flag is checked here because removeNoteEntry, which has no window to ask, removes
    // regardless.
    if (window.part<Autostart>().enabled) removeNoteEntry(notePath);
}

void removeNoteEntry(const std::string &notePath)
{
    try {
        if (const std::optional<fs::path> entry = entryFile(absoluteNote(notePath))) {
            std::error_code error;
            // remove gives false without an error when there is no such file, so a note that had
            // no entry passes silently.
            if (!fs::remove(*entry, error) && error)
                tk::reportError("cannot remove " + entry->string() + ": " + error.message());
        }
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot stop the note coming back at login: ") + error.what());
    }
}
