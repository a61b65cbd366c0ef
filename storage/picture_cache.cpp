// The picture cache on disk.
#include "storage/picture_cache.hpp"

#include "platform/file_names.hpp"
#include "platform/trash.hpp"
#include "platform/utf8_paths.hpp"
#include "storage/note_file.hpp"

#include <algorithm>
#include <optional>
#include <ctime>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The name must be longer than the extension, so a file called just ".scrvlt" is no note. The
// ending is compared with sameFileName, so letter case counts as it does for the system's file
// names.
bool isNoteFileName(const std::string &name)
{
    constexpr std::string_view extension = noteExtension;
    return name.size() > extension.size() &&
           platform::sameFileName(std::string_view(name).substr(name.size() - extension.size()), extension);
}

// Stems in notes carry this prefix with its closing slash, while pictureCacheFolder has none; the
// assertion stops the build if the two drift apart.
constexpr std::string_view cachePrefix = "./res/cache_images_/";
static_assert(cachePrefix.substr(0, cachePrefix.size() - 1) == std::string_view(pictureCacheFolder));

// The cached file's name of a stem the cache holds ("NAME.png"), or
// nothing for a stem outside it.
std::optional<std::string> cachedFileName(std::string_view stem)
{
    // This check has to come first: it proves the stem is at least as long as the prefix, and
    // substr would throw on a shorter one. "./res/cache_images_/2024_03_05_140709" gives
    // "2024_03_05_140709.png".
    if (!isCachedPictureStem(stem)) return std::nullopt;
    return std::string(stem.substr(cachePrefix.size())) + ".png";
}

// Another window may cache a picture in the same microsecond; after this
// many taken names something else is wrong.
constexpr int namesTried = 1000;

}  // namespace

// Stems come from note files and may hold any text, so both cachedFileName and cachedPictureFile
// depend on this test to keep a name directly inside the cache folder.
bool isCachedPictureStem(std::string_view stem)
{
    // Letter case counts as the system's file names count it.
    if (stem.size() < cachePrefix.size() || !platform::sameFileName(stem.substr(0, cachePrefix.size()), cachePrefix))
        return false;
    const std::string_view name = stem.substr(cachePrefix.size());
    if (name.empty() || name == "." || name == "..") return false;
    // A separator or colon could turn the name into a path to somewhere else. The cast matters
    // where char is signed: UTF-8 bytes from 0x80 up would be negative there, fall below 0x20 and
    // get refused as control characters.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f;
    });
}

// Throws for a stem outside the cache instead of returning nothing, and does not look whether the
// file exists.
fs::path cachedPictureFile(const fs::path &cacheFolder, std::string_view stem)
{
    const std::optional<std::string> name = cachedFileName(stem);
    if (!name) throw std::invalid_argument("not a picture in " + std::string(pictureCacheFolder) + ": " + std::string(stem));
    return cacheFolder / utf8Path(*name);
}

// Gives local time as 17 characters, or 23 when there is a part of a second: 14:07:09 and 250
// microseconds on 5 March 2024 becomes "2024_03_05_140709000250". isCachedPictureName must accept
// both lengths, or clearing would pass over the program's own pictures.
std::string pictureTimeStamp(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            when - std::chrono::system_clock::from_time_t(seconds))
                            .count();
    // to_time_t may round; keep the seconds and the microseconds consistent.
    std::time_t wholeSeconds = seconds;
    long long fraction = micros;
    // If 9.75 s was rounded up to 10, the difference is -250000; borrowing one second gives 9 and
    // 750000.
    if (fraction < 0) {
        wholeSeconds -= 1;
        fraction += 1'000'000;
    }
    // The result points to storage that a later call may overwrite, so it is formatted straight
    // away.
    const std::tm *local = std::localtime(&wholeSeconds);
    if (!local) throw std::runtime_error("cannot read the local time");
    char text[32];
    std::strftime(text, sizeof text, "%Y_%m_%d_%H%M%S", local);
    std::string stamp = text;
    if (fraction != 0) {
        // The fraction is below 1,000,000 here, so six digits and the terminator fit. The zero
        // padding keeps the length fixed and the names in time order within a second.
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06lld", fraction);
        stamp += digits;
    }
    return stamp;
}

// Decides what clearing may remove, so loosening it puts the user's own files at risk. The whole
// name before ".png" must match; only digit counts are checked, not whether month or hour is
// possible.
bool isCachedPictureName(const std::string &name)
{
    static const std::regex timeStamp(R"(\d{4}_\d{2}_\d{2}_\d{6}(\d{6})?)");
    constexpr std::string_view extension = ".png";
    return name.size() > extension.size() &&
           platform::sameFileName(std::string_view(name).substr(name.size() - extension.size()), extension) &&
           std::regex_match(name.substr(0, name.size() - extension.size()), timeStamp);
}

// A taken name moves the time on by one microsecond and tries again, so the stamp can be slightly
// later than `when`. The caller gets the stem to store in a note, the file's path, and ownership
// of the hold on it.
NewCachedPicture cacheNewPicture(const fs::path &cacheFolder, std::chrono::system_clock::time_point when,
                                 std::string_view png)
{
    for (int attempt = 0; attempt < namesTried; ++attempt, when += std::chrono::microseconds(1)) {
        const std::string stamp = pictureTimeStamp(when);
        const fs::path file = cacheFolder / (stamp + ".png");
        if (std::optional<platform::FileHold> hold = platform::createHeldFile(file, png))
            return {std::string(cachePrefix) + stamp, file, std::move(*hold)};
    }
    throw std::runtime_error("cannot write a picture into " + utf8Text(cacheFolder) + ": " +
                             std::to_string(namesTried) + " names in a row are taken");
}

// Works in two passes: first it gathers every name in use, from `kept` and from the notes, then it
// lists the cache files not among them. Any doubt in the first pass throws, since a missed note
// would make its pictures look unused. It deletes nothing itself.
std::vector<fs::path> unusedCachedPictures(const fs::path &notesFolder, const fs::path &cacheFolder,
                                           const std::set<std::string> &kept)
try {
    auto fail = [](const std::string &why) {
        return std::runtime_error("cannot clear the picture cache: " + why + "; nothing was deleted");
    };
    std::set<std::string> named;  // cache files' names, "NAME.png"
    auto nameCached = [&](std::string_view stem) {
        // Pictures stored outside the cache give no name and are skipped without error.
        if (std::optional<std::string> file = cachedFileName(stem)) named.insert(std::move(*file));
    };
    for (const std::string &stem : kept) nameCached(stem);
    std::error_code error;
    // Without the notes folder no note could be read, and every cached
    // picture would go.
    if (!fs::is_directory(notesFolder, error)) throw fail("there is no notes folder " + utf8Text(notesFolder));
    // Notes in folders below count too; links to folders are not followed
    // (a link may lead back up, or anywhere).
    for (const fs::directory_entry &note : fs::recursive_directory_iterator(notesFolder)) {
        const std::string name = utf8Text(note.path().filename());
        // Hidden files are the program's own temporary ones; hidden folders
        // may be the user's archive, and count.
        if (name.starts_with('.') || !isNoteFileName(name) || !note.is_regular_file()) continue;
        const std::string path = utf8Text(note.path());
        try {
            // A note without an images section gives nullopt and names no pictures; one whose
            // section does not parse throws.
            const auto entries = readImagesSection(readNoteFileText(note.path()));
            if (entries)
                for (const PictureEntry &entry : *entries) nameCached(entry.stem);
        } catch (const std::exception &problem) {
            // This is a plain runtime_error, so the filesystem_error handler at the end of the
            // function lets it through and the message is not wrapped twice.
            throw fail("note " + path + ": " + problem.what());
        }
    }
    // Through a link the cache would be some other folder, holding the
    // user's own files.
    if (fs::is_symlink(fs::symlink_status(cacheFolder)))
        throw fail(utf8Text(cacheFolder) + " is a link, not the picture cache");
    std::vector<fs::path> unused;
    for (const fs::directory_entry &cached : fs::directory_iterator(cacheFolder)) {
        const std::string file = utf8Text(cached.path().filename());
        // Only what the program made: regular files (not links, not
        // folders) named as it names the pictures it caches.
        if (!isCachedPictureName(file) || !fs::is_regular_file(cached.symlink_status())) continue;
        // The exact lookup settles the usual case quickly; the scan then catches a name that the
        // system treats as the same file though it is spelled differently, such as in another
        // letter case.
        if (!named.contains(file) && std::none_of(named.begin(), named.end(), [&](const std::string &kept) {
                return platform::sameFileName(kept, file);
            }))
            unused.push_back(cached.path());
    }
    return unused;
} catch (const fs::filesystem_error &error) {
    // Failures while walking either folder end up here, including a cache folder that does not
    // exist.
    throw std::runtime_error(std::string("cannot clear the picture cache: ") + error.what() + "; nothing was deleted");
}

// Errors reach the caller in two ways: a failed search for unused pictures throws before anything
// is removed, while a failure during removal is stored in `failure`, with the counts so far kept.
CacheClearing clearPictureCache(const fs::path &notesFolder, const fs::path &cacheFolder,
                                const std::set<std::string> &kept)
{
    CacheClearing clearing;
    clearing.trashName = platform::trashName();
    for (const fs::path &file : unusedCachedPictures(notesFolder, cacheFolder, kept)) try {
        bool trashed = false, left = false;
        // The removal runs as a callback of removeUnlessHeld, so it reports through `trashed` and
        // `left`. Trash is tried first, and deleting follows only where deletesWhatTrashRefuses
        // allows it.
        const platform::Removal removal = platform::removeUnlessHeld(file, [&] {
            std::string why;
            trashed = platform::moveToTrash(file, why);
            if (trashed) return;
            clearing.lastTrashRefusal = why;
            left = !platform::deletesWhatTrashRefuses();
            if (left) return;
            std::error_code error;
            // remove returns false without an error when the file is already gone, which is no
            // failure.
            if (!fs::remove(file, error) && error)
                throw std::runtime_error("cannot delete " + utf8Text(file) + ": " + error.message());
        });
        // `left` is tested before `removed` because the callback also returns normally when it
        // leaves the file in place.
        if (removal == platform::Removal::held) ++clearing.inUse;
        else if (left) ++clearing.left;
        else if (removal == platform::Removal::removed) ++(trashed ? clearing.trashed : clearing.deleted);
    } catch (const std::exception &error) {
        clearing.failure = error.what();
        // The first failure ends the run, and the remaining files stay untouched.
        break;
    }
    return clearing;
}

// Builds one main sentence from the trashed and deleted counts, then adds sentences for pictures
// left, pictures in use and a failure. With 3 trashed and 1 deleted it says 4 were removed, 3 went
// to the trash and 1 was deleted.
std::string describeCacheClearing(const CacheClearing &clearing)
{
    auto pictures = [](size_t count) {
        return std::to_string(count) + (count == 1 ? " unused picture" : " unused pictures");
    };
    std::string text;
    if (clearing.trashed + clearing.deleted == 0)
        text = clearing.failure.empty() && clearing.left == 0 ? "The picture cache holds no unused pictures; nothing was removed."
                                        : "Removed no pictures from the picture cache.";
    else if (clearing.deleted == 0)
        text = "Moved " + pictures(clearing.trashed) + " from the picture cache to " + clearing.trashName + ".";
    else if (clearing.trashed == 0)
        text = "Deleted " + pictures(clearing.deleted) + " from the picture cache: " + clearing.trashName +
               " could not take them (" + clearing.lastTrashRefusal + ").";
    else
        text = "Removed " + pictures(clearing.trashed + clearing.deleted) + " from the picture cache: " +
               std::to_string(clearing.trashed) + " went to " + clearing.trashName + ", " +
               std::to_string(clearing.deleted) + (clearing.deleted == 1 ? " was" : " were") + " deleted, as " +
               clearing.trashName +
               " could not take them (" + clearing.lastTrashRefusal + ").";
    // Only the latest refusal is kept, so this reason stands for all the pictures left.
    if (clearing.left > 0)
        text += " " + pictures(clearing.left) + " stayed in the picture cache: " + clearing.trashName + " could not take " +
                (clearing.left == 1 ? "it" : "them") + " (" + clearing.lastTrashRefusal + ").";
    if (clearing.inUse > 0)
        text += " " + std::to_string(clearing.inUse) + (clearing.inUse == 1 ? " picture" : " pictures") +
                " that open notes show stayed.";
    // Comes last so that "Then it stopped" follows what was done before the failure.
    if (!clearing.failure.empty()) text += " Then it stopped: " + clearing.failure + ".";
    return text;
}
