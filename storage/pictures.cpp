// Pictures in a note and the picture cache.
#include "storage/pictures.hpp"

#include "note/widgets.hpp"
#include "platform/file_names.hpp"
#include "platform/image.hpp"
#include "platform/picture_header.hpp"
#include "platform/tcl.hpp"
#include "platform/atomic_file.hpp"
#include "platform/read_file.hpp"
#include "storage/note_format.hpp"

#include <algorithm>
#include <charconv>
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

// The pictures embedded in the text area, as (name, index) in text order.
// Taken from a dump, so that a picture named like a mark cannot be
// mistaken for it.
std::vector<std::pair<std::string, std::string>> embeddedPictures()
{
    std::vector<std::pair<std::string, std::string>> pictures;
    const std::vector<tk::Obj> words = tk::call({widgets::notes, "dump", "-image", "1.0", "end"}).elements();
    for (size_t i = 0; i + 2 < words.size(); i += 3) pictures.emplace_back(words[i + 1].str(), words[i + 2].str());
    return pictures;
}

// The number in a picture name "image12" (or "image12#1", as Tk names a
// clash); 0 for any other name.
long pictureNumber(std::string_view name)
{
    constexpr std::string_view prefix = "image";
    if (name.substr(0, prefix.size()) != prefix) return 0;
    long number = 0;
    const char *first = name.data() + prefix.size();
    const char *last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end == first || (end != last && *end != '#')) return 0;
    // Leave room to count on.
    return number < 1'000'000'000L ? number : 0;
}

// The next picture number: one past every number already in use, by the
// entries of `images` and by the pictures the text area holds, so that a
// new picture never takes the name of one from an opened note.
long nextPictureNumber()
{
    long highest = imgNumberName;
    for (const PictureEntry &entry : images) highest = std::max(highest, pictureNumber(entry.name));
    for (const auto &[name, index] : embeddedPictures()) highest = std::max(highest, pictureNumber(name));
    return highest + 1;
}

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

tk::Obj loadPhoto(const std::string &file)
{
    checkCachedPicture(file);
    return tk::call({"image", "create", "photo", "-format", "png", "-file", file});
}

void deletePhoto(const std::string &photo)
{
    try {
        tk::call({"image", "delete", photo});
    } catch (const tk::TclError &) {
        // Already gone: nothing to release.
    }
}

// What stands in for a cached picture that is missing or cannot be shown:
// a grey box with a red cross, so that the note around it keeps its places.
tk::Obj placeholderPhoto()
{
    constexpr int size = 48;
    tk::Obj photo = tk::call({"image", "create", "photo", "-width", size, "-height", size});
    tk::call({photo, "put", "#5a5a5a", "-to", 0, 0, size, size});
    tk::call({photo, "put", "#9a9a9a", "-to", 2, 2, size - 2, size - 2});
    for (int i = 8; i < size - 8; ++i) {
        tk::call({photo, "put", "#c0392b", "-to", i, i, i + 2, i + 2});
        tk::call({photo, "put", "#c0392b", "-to", size - i - 2, i, size - i, i + 2});
    }
    return photo;
}

// A picture of a note from the cache, or the placeholder when it cannot be
// loaded for any reason; the note still opens, and its entry stays as it
// is, so the picture is back once its file is.
std::string loadCachedPicture(const std::string &file)
{
    try {
        return loadPhoto(file).str();
    } catch (const std::exception &error) {
        tk::reportError("picture " + file + " cannot be shown, a placeholder stands in for it: " + error.what());
    }
    return placeholderPhoto().str();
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

// No note file has a picture this many lines past its text; a larger
// index is taken as the end of the text.
constexpr long largestAddedLines = 10'000;

// "12.3" as (12, 3); the index has been checked to be line.column.
std::pair<long, long> lineColumn(const std::string &index)
{
    const size_t dot = index.find('.');
    long line = 0, column = 0;
    std::from_chars(index.data(), index.data() + dot, line);
    std::from_chars(index.data() + dot + 1, index.data() + index.size(), column);
    return {line, column};
}

bool isLineColumnIndex(const std::string &index)
{
    static const std::regex pattern(R"(\d{1,9}\.\d{1,9})");
    return std::regex_match(index, pattern);
}


}  // namespace

long reservePictureNumber()
{
    imgNumberName = nextPictureNumber();
    return imgNumberName;
}

void insertPicture(const std::string &chosen, long number, std::chrono::system_clock::time_point when)
{
    std::string stem = std::string(cachePrefix) + pictureTimeStamp(when);
    // Another window may have cached a picture in the same microsecond.
    while (fs::exists(utf8Path(stem + ".png"))) {
        when += std::chrono::microseconds(1);
        stem = std::string(cachePrefix) + pictureTimeStamp(when);
    }
    const std::string file = stem + ".png";
    const std::string png = platform::shrunkPicturePng(utf8Path(chosen), pictureBox);
    platform::replaceFileAtomically(utf8Path(file), png);

    tk::Obj photo;
    try {
        photo = loadPhoto(file);
    } catch (const std::runtime_error &error) {
        std::error_code ignored;
        fs::remove(utf8Path(file), ignored);
        throw std::runtime_error("cannot show picture " + file + ": " + error.what());
    }
    // Read before embedding: the position the picture takes.
    const std::string index = tk::call({widgets::notes, "index", "insert"}).str();
    const std::string name = tk::call({widgets::notes, "image", "create", "insert", "-image", photo, "-name",
                                       "image" + std::to_string(number)})
                                 .str();
    allImagesGroup.push_back(photo.str());
    images.push_back({stem, index, name});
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

void keepPictureListUpToDate()
{
    const auto embedded = embeddedPictures();
    for (const auto &[name, index] : embedded)
        for (PictureEntry &entry : images)
            if (entry.name == name) entry.index = index;
    auto gone = std::stable_partition(images.begin(), images.end(), [&](const PictureEntry &entry) {
        return std::any_of(embedded.begin(), embedded.end(),
                           [&](const auto &picture) { return picture.first == entry.name; });
    });
    images.erase(gone, images.end());
}

LoadedPictures::LoadedPictures(LoadedPictures &&other) noexcept
    : entries_(std::move(other.entries_)), photos_(std::move(other.photos_))
{
    other.photos_.clear();
}

LoadedPictures &LoadedPictures::operator=(LoadedPictures &&other) noexcept
{
    if (this != &other) {
        release();
        entries_ = std::move(other.entries_);
        photos_ = std::move(other.photos_);
        other.photos_.clear();
    }
    return *this;
}

LoadedPictures::~LoadedPictures() { release(); }

void LoadedPictures::release()
{
    if (tk::interp())
        for (const std::string &photo : photos_) deletePhoto(photo);
    photos_.clear();
}

LoadedPictures loadNotePictures(const std::vector<PictureEntry> &entries)
{
    LoadedPictures loaded;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PictureEntry &entry = entries[i];
        auto fail = [&](const std::string &why) {
            return std::runtime_error("picture " + std::to_string(i + 1) + " (\"" + entry.stem + "\"): " + why);
        };
        // A note only ever names pictures inside the cache; anything else
        // would let a note from elsewhere read any file on the disk.
        if (!isCachedPictureStem(entry.stem))
            throw fail(std::string("not a picture in ") + pictureCacheFolder);
        if (!isLineColumnIndex(entry.index)) throw fail("its index \"" + entry.index + "\" is not line.column");
        loaded.photos_.push_back(loadCachedPicture(entry.stem + ".png"));
    }
    loaded.entries_ = entries;
    return loaded;
}

void embedNotePictures(LoadedPictures pictures)
{
    for (const std::string &photo : allImagesGroup) deletePhoto(photo);
    allImagesGroup.clear();
    images = std::move(pictures.entries_);
    // In the order of their places, so each index means what it meant when
    // it was written: every picture before it, and no other, is back.
    std::vector<size_t> order(images.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [](size_t a, size_t b) {
        return lineColumn(images[a].index) < lineColumn(images[b].index);
    });
    for (size_t i : order) {
        PictureEntry &entry = images[i];
        const std::string &photo = pictures.photos_[i];
        // A picture on a line past the text's last one (a note that ended
        // with it, read from a file whose content lost its last line ends)
        // gets its line back; nothing else is added.
        const long lastLine = lineColumn(tk::call({widgets::notes, "index", "end-1c"}).str()).first;
        if (const long line = lineColumn(entry.index).first; line > lastLine)
            tk::call({widgets::notes, "insert", "end-1c",
                      std::string(std::min(line - lastLine, largestAddedLines), '\n')});
        // A name the note uses twice gets a suffix from Tk; the entry keeps
        // the name its picture really bears, so the upkeep can find it.
        entry.name = tk::call({widgets::notes, "image", "create", entry.index, "-image", photo, "-name", entry.name})
                         .str();
        allImagesGroup.push_back(photo);
    }
    pictures.photos_.clear();
}

void clearCache()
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
    for (const PictureEntry &entry : images) imagesToBeSaved.insert(entry.stem + ".png");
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
