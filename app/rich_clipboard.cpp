// Copy, cut and paste with the note's formatting and pictures. A copy reads
// the selected part of the text area as pieces (one dump: text, tag
// toggles, pictures) and offers it as text, as HTML and in the program's
// own form; a paste takes the best form the clipboard has and inserts it
// at the cursor, pictures through the picture cache as an inserted one.
#include "app/rich_clipboard.hpp"

#include "app/commands.hpp"
#include "app/failure_messages.hpp"
#include "app/program_directory.hpp"
#include "app/text_area.hpp"
#include "formatting/selection.hpp"
#include "formatting/tag_styles.hpp"
#include "note/note_window.hpp"
#include "note/tag_names.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "platform/clipboard.hpp"
#include "platform/read_file.hpp"
#include "platform/utf8_paths.hpp"
#include "storage/picture_cache.hpp"
#include "storage/rich_clipboard.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char *const notes = widgets::notes;

// ---- copying -------------------------------------------------------------------

// The selected part of the text area as pieces, and the pictures among
// them that could not be read (named in `unreadable`).
NoteFragment selectedFragment(const NoteWindow &window, std::vector<std::string> &unreadable)
{
    const tk::Obj first = tk::call({notes, "index", "sel.first"});
    const tk::Obj last = tk::call({notes, "index", "sel.last"});
    std::vector<std::string> active;
    for (const tk::Obj &tag : tk::call({notes, "tag", "names", first}).elements())
        if (tag.str() != selectionTag) active.push_back(tag.str());

    NoteFragment fragment;
    const std::vector<tk::Obj> words = tk::call({notes, "dump", "-text", "-tag", "-image", first, last}).elements();
    for (size_t i = 0; i + 2 < words.size(); i += 3) {
        const std::string_view kind = words[i].tclView();
        std::string value = words[i + 1].str();
        if (kind == "tagon" || kind == "tagoff") {
            if (value == selectionTag) continue;
            const auto place = std::find(active.begin(), active.end(), value);
            if (kind == "tagon" && place == active.end()) active.push_back(std::move(value));
            if (kind == "tagoff" && place != active.end()) active.erase(place);
        } else if (kind == "text") {
            if (!fragment.empty() && fragment.back().png.empty() && fragment.back().tags == active)
                fragment.back().text += value;
            else
                fragment.push_back({std::move(value), active, {}});
        } else if (kind == "image") {
            const std::vector<PictureEntry> &images = window.pictures.entries;
            const auto entry = std::find_if(images.begin(), images.end(),
                                            [&](const PictureEntry &picture) { return picture.name == value; });
            try {
                if (entry == images.end()) throw std::runtime_error("it is not among the note's pictures");
                const std::filesystem::path file = cachedPictureFile(programFolders().pictureCache, entry->stem);
                std::string png = platform::readWholeFile(file, largestClipboardData);
                if (png.empty()) throw std::runtime_error("its file " + utf8Text(file) + " is empty");
                fragment.push_back({{}, {}, std::move(png)});
            } catch (const std::exception &error) {
                unreadable.push_back("picture " + value + " (" + error.what() + ")");
            }
        }
    }
    return fragment;
}

// How the HTML side sees a piece's tags.
TextLook lookOf(const std::vector<std::string> &tags)
{
    TextLook look;
    for (const std::string &tag : tags) {
        if (tag == linkTag) look.link = true;
        else if (tag == emphasisTag) look.accent = true;
        else if (tag == bulletTag) look.bullet = true;
        else if (const TagStyle *style = findTagStyle(tag)) {
            if (style->look == TagLook::codeFont) look.code = true;
            if (style->look != TagLook::derivedFont) continue;
            look.bold |= style->bold;
            look.italic |= style->italic;
            look.underline |= style->underline;
            look.strike |= style->overstrike;
        }
    }
    return look;
}

std::string htmlOf(const NoteWindow &window, const NoteFragment &fragment)
{
    std::vector<LookedPiece> pieces;
    pieces.reserve(fragment.size());
    for (const FragmentPiece &piece : fragment) pieces.push_back({piece.text, lookOf(piece.tags), piece.png});
    return writeClipboardHtml(pieces, window.theme().colour);
}

// Offers the selection on the clipboard; false when nothing is selected.
bool copySelection(const NoteWindow &window, const char *command)
{
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected(command);
        return false;
    }
    std::vector<std::string> unreadable;
    const NoteFragment fragment = selectedFragment(window, unreadable);
    platform::offerClipboard({tk::call({notes, "get", "sel.first", "sel.last"}).str(), htmlOf(window, fragment),
                              writeNoteFragment(fragment)});
    if (!unreadable.empty())
        reportFailure("copied without " + std::to_string(unreadable.size()) + " of its pictures: the first, " +
                      unreadable.front() + ", could not be read");
    return true;
}

// ---- pasting -----------------------------------------------------------------------

// The formatting tag for a look: the one whose font sets just those
// attributes, the nearest one when no tag sets them all.
std::vector<std::string> tagsOf(const TextLook &look)
{
    std::vector<std::string> tags;
    TextLook font = look;
    for (int tries = 0; tries < 4 && (font.bold || font.italic || font.underline || font.strike); ++tries) {
        const auto row = std::find_if(tagStyles.begin(), tagStyles.end(), [&](const TagStyle &style) {
            return style.look == TagLook::derivedFont && !style.foreground && style.bold == font.bold &&
                   style.italic == font.italic && style.underline == font.underline && style.overstrike == font.strike;
        });
        if (row != tagStyles.end()) {
            tags.emplace_back(row->tag);
            break;
        }
        // No tag sets three attributes: the rarer ones go first.
        if (font.strike) font.strike = false;
        else if (font.underline) font.underline = false;
        else font.italic = false;
    }
    if (look.code) tags.emplace_back("code");
    if (look.link) tags.emplace_back(linkTag);
    if (look.bullet) tags.emplace_back(bulletTag);
    return tags;
}

// The tags of pasted pieces the text area knows how to show, each set up
// with its look before it is first used in this window.
class PastedTags {
public:
    explicit PastedTags(const AccentTheme &theme) : theme_(theme)
    {
        for (const tk::Obj &name : tk::call({notes, "tag", "names"}).elements()) made_.push_back(name.str());
    }

    tk::Obj known(const std::vector<std::string> &tags)
    {
        std::vector<tk::Obj> known;
        for (const std::string &tag : tags) {
            const TagStyle *style = findTagStyle(tag);
            if (!style || style->look == TagLook::selection) continue;
            if (std::find(made_.begin(), made_.end(), tag) == made_.end()) {
                configureFormattingTag(tag, theme_);
                made_.push_back(tag);
            }
            known.emplace_back(tag);
        }
        return tk::Obj::list(known);
    }

private:
    const AccentTheme &theme_;
    std::vector<std::string> made_;
};

// A picture from the clipboard, into the cache and the note at the cursor
// as an inserted picture file would go: shrunk, under a name of its own.
void insertPastedPicture(NoteWindow &window, const std::string &png)
{
    const auto when = std::chrono::system_clock::now();
    const long number = reservePictureNumber(window);
    const std::filesystem::path &cache = programFolders().pictureCache;
    // The bytes as they came, under a name of their own, for the picture
    // reader; the shrunk picture takes the next free name.
    std::filesystem::path received;
    {
        NewCachedPicture raw = cacheNewPicture(cache, when, png);
        received = raw.file;
    }
    try {
        insertPicture(window, utf8Text(received), number, when);
    } catch (const std::exception &error) {
        std::error_code ignored;
        std::filesystem::remove(received, ignored);
        throw std::runtime_error(std::string("cannot paste the picture on the clipboard: ") + error.what());
    }
    std::error_code ignored;
    std::filesystem::remove(received, ignored);
}

// The pieces go in at the cursor, the text of many pieces in one insert
// (text, tags, text, tags...), so that HTML cut into a great many pieces
// still goes in quickly.
void insertFragment(NoteWindow &window, const NoteFragment &fragment)
{
    constexpr size_t piecesAtOnce = 1000;
    PastedTags tags(window.theme());
    std::vector<tk::Obj> words;
    const auto flush = [&] {
        if (words.size() > 3) tk::call(words);
        words = {notes, "insert", "insert"};
    };
    flush();
    for (const FragmentPiece &piece : fragment) {
        if (!piece.png.empty()) {
            flush();
            insertPastedPicture(window, piece.png);
        } else if (!piece.text.empty()) {
            words.emplace_back(piece.text);
            words.push_back(tags.known(piece.tags));
            if (words.size() >= 3 + 2 * piecesAtOnce) flush();
        }
    }
    flush();
}

// Inserts what `selection` holds at the cursor, as one step for undo.
void pasteFrom(NoteWindow &window, platform::Selection selection)
{
    const platform::ClipboardContent content = platform::readClipboard(selection);
    if (content.kind == platform::ClipboardContent::Kind::nothing) return;
    tk::call({notes, "edit", "separator"});
    // On Windows a paste replaces the selected text, as Tk's own does.
    if (selection == platform::Selection::clipboard && tk::call({"tk", "windowingsystem"}).str() != "x11" &&
        formatting::hasSelection())
        tk::call({notes, "delete", "sel.first", "sel.last"});
    switch (content.kind) {
    case platform::ClipboardContent::Kind::note: insertFragment(window, readNoteFragment(content.data)); break;
    case platform::ClipboardContent::Kind::png: insertPastedPicture(window, content.data); break;
    case platform::ClipboardContent::Kind::html: {
        NoteFragment fragment;
        for (const LookedPiece &piece : readClipboardHtml(content.data))
            fragment.push_back({piece.text, tagsOf(piece.look), piece.png});
        insertFragment(window, fragment);
        break;
    }
    case platform::ClipboardContent::Kind::text: tk::call({notes, "insert", "insert", content.data}); break;
    case platform::ClipboardContent::Kind::nothing: break;
    }
    tk::call({notes, "edit", "separator"});
    tk::call({notes, "see", "insert"});
}

// Runs `paste`, telling a failure on screen and on stderr; the note keeps
// what went in before it.
tk::Obj tellingFailure(const std::function<void()> &paste)
{
    try {
        paste();
    } catch (const std::exception &error) {
        reportFailure(error.what());
    }
    return tk::breakResult();
}

// The `offset maxChars` slice of the selection in one form, as a selection
// handler returns it. Tk asks for a large selection piece by piece: the
// form is made at the first piece and kept for the others.
tk::Obj slice(const NoteWindow &window, const tk::Args &args, tk::Obj &kept,
              const std::function<std::string(const NoteFragment &)> &form)
{
    const long long offset = args.at(0).toInt();
    const long long count = args.at(1).toInt();
    if (offset == 0 || kept.empty()) {
        if (!formatting::hasSelection()) return tk::Obj("");
        std::vector<std::string> unreadable;
        kept = tk::Obj(form(selectedFragment(window, unreadable)));
    }
    return tk::call({"string", "range", kept, tk::Obj(offset), tk::Obj(offset + count - 1)});
}

tk::Obj keptHtml, keptFragment;

}  // namespace

tk::Obj copyNote(NoteWindow &window, const tk::Args &)
{
    return tellingFailure([&] { copySelection(window, "copyNote"); });
}

tk::Obj cutNote(NoteWindow &window, const tk::Args &)
{
    return tellingFailure([&] {
        if (!copySelection(window, "cutNote")) return;
        tk::call({notes, "edit", "separator"});
        tk::call({notes, "delete", "sel.first", "sel.last"});
        tk::call({notes, "edit", "separator"});
    });
}

tk::Obj pasteNote(NoteWindow &window, const tk::Args &)
{
    return tellingFailure([&] { pasteFrom(window, platform::Selection::clipboard); });
}

tk::Obj pasteSelection(NoteWindow &window, const tk::Args &args)
{
    // A middle-button drag scrolls the text; its release pastes nothing.
    if (tk::call({"info", "exists", "::tk::Priv(mouseMoved)"}).toBool() &&
        tk::call({"set", "::tk::Priv(mouseMoved)"}).toBool())
        return tk::breakResult();
    return tellingFailure([&] {
        tk::call({notes, "mark", "set", "insert", tk::call({"tk::TextClosestGap", notes, args.at(0), args.at(1)})});
        pasteFrom(window, platform::Selection::primary);
        tk::call({"focus", notes});
    });
}

tk::Obj selectionAsHtml(NoteWindow &window, const tk::Args &args)
{
    return slice(window, args, keptHtml, [&](const NoteFragment &fragment) { return htmlOf(window, fragment); });
}

tk::Obj selectionAsFragment(NoteWindow &window, const tk::Args &args)
{
    return slice(window, args, keptFragment, writeNoteFragment);
}

void offerSelectionForms()
{
    platform::offerSelectionForms(notes, commands::selectionAsHtml.name, commands::selectionAsFragment.name);
}
