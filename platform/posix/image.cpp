// Loads the picture module (platform/modules/pictures/) the first time a
// picture is needed.
#include "platform/image.hpp"

#include "platform/loaded_library.hpp"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

using Entry = int (*)(const char *, int, char **, size_t *);
constexpr const char *moduleName = "libscrivlet-pictures.so";

Entry pictureEntry()
{
    static Entry entry = nullptr;
    // Once found, the entry is kept in the static, and later calls skip the search.
    if (entry) return entry;
    std::string errors;
    if (!loadModule(
            moduleName, [](const LoadedLibrary &module) { return module.find("scrivletShrunkPicturePng", entry); },
            errors, "has no entry"))
        throw std::runtime_error("cannot load the picture library: " + errors);
    return entry;
}

}  // namespace

std::string shrunkPicturePng(const std::filesystem::path &file, int box)
{
    Entry entry = pictureEntry();
    char *result = nullptr;
    size_t length = 0;
    int status = entry(file.c_str(), box, &result, &length);
    // Checked before the status, since both outcomes are handed over through `result`.
    if (!result) throw std::runtime_error("cannot use picture " + file.string() + ": out of memory");
    // Takes ownership before the status test, so the buffer is freed on the throw as well; the
    // exception keeps its own copy of the text.
    std::unique_ptr<char, void (*)(void *)> owned(result, std::free);
    if (status != 0) throw std::runtime_error(result);
    // The length is passed because picture bytes may contain zeros, where a plain C string would
    // end.
    return std::string(result, length);
}

}  // namespace platform
