// The pictures of a note, on the text area's side: inserting one, keeping
// the picture list in step with the embedded pictures, loading a note's
// pictures and embedding them at their places.
#include "app/text_area.hpp"
#include "app/program_directory.hpp"

#include "note/note_window.hpp"
#include "note/widgets.hpp"
#include "platform/picture_photos.hpp"
#include "platform/tcl.hpp"
#include "storage/pictures.hpp"
#include "platform/utf8_paths.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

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
// window's picture entries and by the pictures the text area holds, so that a
// new picture never takes the name of one from an opened note.
long nextPictureNumber(const NotePictures &pictures)
{
    long highest = pictures.lastNumber;
    for (const PictureEntry &entry : pictures.entries) highest = std::max(highest, pictureNumber(entry.name));
    for (const auto &[name, index] : embeddedPictures()) highest = std::max(highest, pictureNumber(name));
    return highest + 1;
}

// "12.3" as (12, 3); the index has been checked to be line.column.
std::pair<long, long> lineColumn(const std::string &index)
{
    const size_t dot = index.find('.');
    long line = 0, column = 0;
    std::from_chars(index.data(), index.data() + dot, line);
    std::from_chars(index.data() + dot + 1, index.data() + index.size(), column);
    return {line, column};
}

}  // namespace

long reservePictureNumber(NoteWindow &window)
{
    window.pictures.lastNumber = nextPictureNumber(window.pictures);
    return window.pictures.lastNumber;
}

void insertPicture(NoteWindow &window, const std::string &chosen, long number, std::chrono::system_clock::time_point when)
{
    // Held from the moment it has its name: no window's clearing takes it.
    NewCachedPicture cached = cacheInsertedPicture(programFolders().pictureCache, chosen, when);
    const std::string file = utf8Text(cached.file);
    std::string photo;
    try {
        photo = platform::newPicturePhoto(file, largestCachedPicture, std::move(cached.hold));
    } catch (const std::runtime_error &error) {
        std::error_code ignored;
        fs::remove(utf8Path(file), ignored);
        throw std::runtime_error("cannot show picture " + file + ": " + error.what());
    }
    std::string index, name;
    try {
        // Read before embedding: the position the picture takes.
        index = tk::call({widgets::notes, "index", "insert"}).str();
        name = tk::call({widgets::notes, "image", "create", "insert", "-image", photo, "-name",
                         "image" + std::to_string(number)})
                   .str();
    } catch (...) {
        platform::releasePicturePhoto(photo);
        throw;
    }
    window.pictures.photos.push_back(photo);
    window.pictures.entries.push_back({cached.stem, index, name});
}

void keepPictureListUpToDate(NoteWindow &window)
{
    std::vector<PictureEntry> &images = window.pictures.entries;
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
        for (const std::string &photo : photos_) platform::releasePicturePhoto(photo);
    photos_.clear();
}

LoadedPictures loadNotePictures(const std::vector<PictureEntry> &entries)
{
    LoadedPictures loaded;
    platform::PictureBudget budget;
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
        loaded.photos_.push_back(platform::sharedPicturePhoto(utf8Text(cachedPictureFile(programFolders().pictureCache, entry.stem)),
                                                                 largestCachedPicture, &budget));
    }
    // The entries stay as they are: the pictures come back once the note
    // is opened with fewer.
    if (budget.refused() > 0)
        tk::reportError("pictures of the note are shown as placeholders (" + std::to_string(budget.refused()) +
                        " of them, the first " + budget.firstRefused() + "): together they pass the " +
                        std::to_string(platform::notePicturePixels / 1'000'000) + " megapixels a note may show");
    loaded.entries_ = entries;
    return loaded;
}

void embedNotePictures(NoteWindow &window, LoadedPictures pictures)
{
    std::vector<std::string> &allImagesGroup = window.pictures.photos;
    std::vector<PictureEntry> &images = window.pictures.entries;
    for (const std::string &photo : allImagesGroup) platform::releasePicturePhoto(photo);
    allImagesGroup.clear();
    images = std::move(pictures.entries_);
    // In the order of their places, so each index means what it meant when
    // it was written: every picture before it, and no other, is back.
    std::vector<size_t> order(images.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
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

