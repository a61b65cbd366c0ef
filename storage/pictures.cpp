// The picture cache on disk: naming, shrinking inserted pictures into it,
// checking cached files, and clearing it. No toolkit here.
#include "storage/pictures.hpp"

#include "platform/atomic_file.hpp"
#include "platform/file_names.hpp"
#include "platform/image.hpp"
#include "platform/picture_header.hpp"
#include "platform/read_file.hpp"
#include "storage/note_format.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view cachePrefix = "./res/cache_images_/";
static_assert(cachePrefix.substr(0, cachePrefix.size() - 1) == std::string_view(pictureCacheFolder));

fs::path utf8Path(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Name(const fs::path &path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// A file name as the cache's own pictures have: a time stamp with ".png".
bool isCachedPictureName(const std::string &name)
{
    static const std::regex timeStamp(R"(\d{4}_\d{2}_\d{2}_\d{6}(\d{6})?)");
    constexpr std::string_view extension = ".png";
    return name.size() > extension.size() &&
           platform::sameFileName(std::string_view(name).substr(name.size() - extension.size()), extension) &&
           std::regex_match(name.substr(0, name.size() - extension.size()), timeStamp);
}

}  // namespace

// Only a regular file, with a PNG header whose size is no larger than a
// cached picture may be, reaches Tk, which would block on a FIFO and
// decode any size whole.
void checkCachedPicture(const std::string &file)
{
    const auto header = platform::readPngHeader(platform::readFileStart(utf8Path(file), platform::pictureHeaderBytes));
    if (!header) throw std::runtime_error("cannot read " + file + ": it is not a PNG picture");
    if (header->width > largestCachedPicture || header->height > largestCachedPicture)
        throw std::runtime_error("cannot read " + file + ": " + std::to_string(header->width) + " x " +
                                 std::to_string(header->height) + " pixels is more than a cached picture has (" +
                                 std::to_string(largestCachedPicture) + " x " +
                                 std::to_string(largestCachedPicture) + " at most)");
}

bool isLineColumnIndex(const std::string &index)
{
    static const std::regex pattern(R"(\d{1,9}\.\d{1,9})");
    return std::regex_match(index, pattern);
}

std::string cacheInsertedPicture(const std::string &chosen, std::chrono::system_clock::time_point when)
{
    std::string stem = std::string(cachePrefix) + pictureTimeStamp(when);
    // Another window may have cached a picture in the same microsecond.
    while (fs::exists(utf8Path(stem + ".png"))) {
        when += std::chrono::microseconds(1);
        stem = std::string(cachePrefix) + pictureTimeStamp(when);
    }
    const std::string png = platform::shrunkPicturePng(utf8Path(chosen), pictureBox);
    platform::replaceFileAtomically(utf8Path(stem + ".png"), png);
    return stem;
}

std::string pictureTimeStamp(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            when - std::chrono::system_clock::from_time_t(seconds))
                            .count();
    // to_time_t may round; keep the seconds and the microseconds consistent.
    std::time_t wholeSeconds = seconds;
    long long fraction = micros;
    if (fraction < 0) {
        wholeSeconds -= 1;
        fraction += 1'000'000;
    }
    const std::tm *local = std::localtime(&wholeSeconds);
    if (!local) throw std::runtime_error("cannot read the local time");
    char text[32];
    std::strftime(text, sizeof text, "%Y_%m_%d_%H%M%S", local);
    std::string stamp = text;
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06lld", fraction);
        stamp += digits;
    }
    return stamp;
}

bool isCachedPictureStem(std::string_view stem)
{
    if (stem.substr(0, cachePrefix.size()) != cachePrefix) return false;
    const std::string_view name = stem.substr(cachePrefix.size());
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f;
    });
}

void clearCache(const std::vector<PictureEntry> &onScreen)
try {
    auto fail = [](const std::string &why) { return std::runtime_error("cannot clear the picture cache: " + why); };
    std::set<std::string> imagesToBeSaved;
    std::error_code error;
    // Without the notes folder no note could be read, and every cached
    // picture would go.
    if (!fs::is_directory(notesFolder, error))
        throw fail(std::string("there is no notes folder ") + notesFolder + "; nothing was deleted");
    for (const fs::directory_entry &note : fs::directory_iterator(notesFolder)) {
        const std::string name = utf8Name(note.path());
        constexpr std::string_view extension = ".scrvlt";
        const bool isNote = name.size() > extension.size() &&
                            platform::sameFileName(std::string_view(name).substr(name.size() - extension.size()), extension);
        if (name.starts_with('.') || !isNote || !note.is_regular_file()) continue;
        const std::string path = std::string(notesFolder) + "/" + name;
        try {
            const auto entries = readImagesSection(decodeNoteBytes(platform::readWholeFile(note.path(), largestNoteFile)));
            if (entries)
                for (const PictureEntry &entry : *entries) imagesToBeSaved.insert(entry.stem + ".png");
        } catch (const std::exception &problem) {
            throw fail("note " + path + ": " + problem.what() + "; nothing was deleted");
        }
    }
    // The note on screen keeps its pictures, saved in the notes folder or not.
    for (const PictureEntry &entry : onScreen) imagesToBeSaved.insert(entry.stem + ".png");
    // Through a link the cache would be some other folder, holding the
    // user's own files.
    if (fs::is_symlink(fs::symlink_status(pictureCacheFolder)))
        throw fail(std::string(pictureCacheFolder) + " is a link, not the picture cache; nothing was deleted");
    std::vector<fs::path> unused;
    for (const fs::directory_entry &cached : fs::directory_iterator(pictureCacheFolder)) {
        const std::string name = utf8Name(cached.path());
        // Only what the program made: regular files (not links, not
        // folders) named as it names the pictures it caches.
        if (!isCachedPictureName(name) || !fs::is_regular_file(cached.symlink_status())) continue;
        const std::string path = std::string(cachePrefix) + name;
        if (!imagesToBeSaved.contains(path) &&
            std::none_of(imagesToBeSaved.begin(), imagesToBeSaved.end(),
                         [&](const std::string &kept) { return platform::sameFileName(kept, path); }))
            unused.push_back(cached.path());
    }
    for (const fs::path &file : unused) {
        fs::remove(file, error);
        if (error) throw fail("cannot delete " + file.string() + ": " + error.message());
    }
} catch (const fs::filesystem_error &error) {
    throw std::runtime_error(std::string("cannot clear the picture cache: ") + error.what());
}
