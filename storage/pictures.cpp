// The picture cache on disk as a note sees it. No toolkit here.
#include "storage/pictures.hpp"

#include "platform/image.hpp"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view cachePrefix = "./res/cache_images_/";
static_assert(cachePrefix.substr(0, cachePrefix.size() - 1) == std::string_view(pictureCacheFolder));

fs::path utf8Path(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

bool isLineColumnIndex(const std::string &index)
{
    static const std::regex pattern(R"(\d{1,9}\.\d{1,9})");
    return std::regex_match(index, pattern);
}

NewCachedPicture cacheInsertedPicture(const std::string &chosen, std::chrono::system_clock::time_point when)
{
    const std::string png = platform::shrunkPicturePng(utf8Path(chosen), pictureBox);
    return cacheNewPicture(pictureCacheFolder, when, png);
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
