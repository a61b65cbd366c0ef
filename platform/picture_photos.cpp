// The registry of shared picture photos, kept per interpreter: when the
// interpreter goes, so do its photos, and their holds are let go.
#include "platform/picture_photos.hpp"

#include "platform/picture_header.hpp"
#include "platform/read_file.hpp"
#include "platform/tcl.hpp"
#include "platform/utf8_paths.hpp"

#include <tcl.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace platform {
namespace {

// One decoded photo and the number of embeddings that show it. The entry owns the file's hold, so
// erasing the entry is what lets the file go.
struct LoadedPhoto {
    std::string file;  // empty for the placeholder
    size_t users = 0;
    FileHold hold;
};

// The two maps are changed together: each photo name in byFile must have its entry in photos,
// because share looks it up there without checking.
struct Registry {
    std::map<std::string, LoadedPhoto> photos;  // by photo name
    std::map<std::string, std::string> byFile;  // file -> photo name
};

constexpr const char *registryKey = "scrivlet-picture-photos";
constexpr const char *placeholderKey = "";

// Tcl calls this when the interpreter is deleted; destroying the maps destroys the holds with
// them.
void forgetRegistry(ClientData data, Tcl_Interp *) { delete static_cast<Registry *>(data); }

// Created on first use and attached to the interpreter, which owns it from then on.
Registry &registry()
{
    Tcl_Interp *interp = tk::interp();
    if (void *data = Tcl_GetAssocData(interp, registryKey, nullptr)) return *static_cast<Registry *>(data);
    auto *created = new Registry;
    Tcl_SetAssocData(interp, registryKey, forgetRegistry, created);
    return *created;
}

// The file's PNG header, refusing what is no PNG or larger than a cached
// picture may be: Tk decodes a photo whole (a 110 KB file can announce
// 30000 x 30000, 3.6 GB).
PngHeader checkedHeader(const std::string &file, unsigned largestSide)
{
    // Reads only the 29 bytes the header needs, so an oversized picture is refused without being
    // decoded. A shorter file yields no header and is refused too.
    const auto header = readPngHeader(readFileStart(utf8Path(file), pictureHeaderBytes));
    if (!header) throw std::runtime_error("cannot read " + file + ": it is not a PNG picture");
    // Either side alone can refuse the picture; one of exactly largestSide passes.
    if (header->width > largestSide || header->height > largestSide)
        throw std::runtime_error("cannot read " + file + ": " + std::to_string(header->width) + " x " +
                                 std::to_string(header->height) + " pixels is more than a cached picture has (" +
                                 std::to_string(largestSide) + " x " + std::to_string(largestSide) + " at most)");
    return *header;
}

// Adds a user to a photo that is already registered; at() throws for a name that is not.
std::string share(Registry &shared, const std::string &photo)
{
    ++shared.photos.at(photo).users;
    return photo;
}

std::string placeholderPhoto()
{
    Registry &shared = registry();
    if (const auto known = shared.byFile.find(placeholderKey); known != shared.byFile.end())
        return share(shared, known->second);
    constexpr int size = 48;
    const std::string photo = tk::call({"image", "create", "photo", "-width", size, "-height", size}).str();
    tk::call({photo, "put", "#5a5a5a", "-to", 0, 0, size, size});
    tk::call({photo, "put", "#9a9a9a", "-to", 2, 2, size - 2, size - 2});
    // Two diagonals of 2 x 2 squares: the first runs from (8, 8) down to the right, the other
    // starts at (38, 8) and runs down to the left.
    for (int i = 8; i < size - 8; ++i) {
        tk::call({photo, "put", "#c0392b", "-to", i, i, i + 2, i + 2});
        tk::call({photo, "put", "#c0392b", "-to", size - i - 2, i, size - i, i + 2});
    }
    // Registered like a loaded picture, with its first user counted, but with an empty hold
    // because no file stands behind it.
    shared.photos[photo] = LoadedPhoto{placeholderKey, 1, {}};
    shared.byFile[placeholderKey] = photo;
    return photo;
}

std::string loadPhoto(const std::string &file, FileHold hold)
{
    static bool toldUnheld = false;
    // The exchange runs only for a photo without a hold, so the message appears once per process,
    // at the first such photo.
    if (!hold.holds() && !std::exchange(toldUnheld, true))
        tk::reportError("picture " + file + " and any further ones are shown without holding their files: the window "
                        "holds as many as it may keep open; until the note is saved, Clear Cache in another window "
                        "may remove them");
    // Decoding comes before both map entries, so a failure here leaves the registry as it was.
    const std::string photo = tk::call({"image", "create", "photo", "-format", "png", "-file", file}).str();
    Registry &shared = registry();
    shared.photos[photo] = LoadedPhoto{file, 1, std::move(hold)};
    shared.byFile[file] = photo;
    return photo;
}

}  // namespace

std::string sharedPicturePhoto(const std::string &file, unsigned largestSide, PictureBudget *budget)
{
    Registry &shared = registry();
    try {
        const auto known = shared.byFile.find(file);
        // A file is charged once per budget, even when its photo is already loaded; the size then
        // comes from the photo instead of the header.
        if (budget && !budget->counted_.contains(file)) {
            long long pixels = 0;
            if (known != shared.byFile.end()) {
                pixels = tk::call({"image", "width", known->second}).toInt() *
                         tk::call({"image", "height", known->second}).toInt();
            } else {
                const PngHeader header = checkedHeader(file, largestSide);
                pixels = static_cast<long long>(header.width) * header.height;
            }
            // A picture that uses up the budget exactly still fits: 8000 x 8000 takes all of
            // 64,000,000. A refusal subtracts nothing, so a smaller picture later may still be
            // shown.
            if (pixels > budget->left_) {
                if (budget->refused_++ == 0) budget->firstRefused_ = file;
                return placeholderPhoto();
            }
            budget->left_ -= pixels;
            budget->counted_.insert(file);
        }
        if (known != shared.byFile.end()) return share(shared, known->second);
        // Needed although the budget branch checks too: that branch is skipped without a budget or
        // for a file already counted.
        checkedHeader(file, largestSide);
        // Held before it is decoded: from here on no window's clearing can
        // take it away.
        return loadPhoto(file, holdFile(utf8Path(file)));
    } catch (const std::exception &error) {
        tk::reportError("picture " + file + " cannot be shown, a placeholder stands in for it: " + error.what());
    }
    return placeholderPhoto();
}

// Unlike sharedPicturePhoto, this passes failures on to the caller and puts no placeholder in the
// picture's place.
std::string newPicturePhoto(const std::string &file, unsigned largestSide, FileHold hold)
{
    checkedHeader(file, largestSide);
    return loadPhoto(file, std::move(hold));
}

void releasePicturePhoto(const std::string &photo)
{
    // Without an interpreter there is no registry to look in.
    if (!tk::interp()) return;
    Registry &shared = registry();
    const auto known = shared.photos.find(photo);
    // With two users the count drops to one and the photo stays; with one it reaches zero and
    // deletion follows. An unknown photo skips the count and goes straight to deletion.
    if (known != shared.photos.end() && --known->second.users > 0) return;
    try {
        tk::call({"image", "delete", photo});
    } catch (const tk::TclError &) {
        // Already gone: nothing to release.
    }
    if (known == shared.photos.end()) return;
    // This must come before the photos entry is erased, since the key is read from that entry.
    shared.byFile.erase(known->second.file);
    shared.photos.erase(known);  // lets the file go
}

// Counts files, not embeddings: one picture shown three times adds one.
size_t loadedPictureFiles()
{
    size_t files = 0;
    for (const auto &[photo, loaded] : registry().photos) files += loaded.file.empty() ? 0 : 1;
    return files;
}

// A name the registry does not know gives false.
bool isPlaceholderPhoto(const std::string &photo)
{
    const Registry &shared = registry();
    const auto known = shared.photos.find(photo);
    return known != shared.photos.end() && known->second.file == placeholderKey;
}

}  // namespace platform
