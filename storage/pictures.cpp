// The picture cache on disk as a note sees it. No toolkit here.
#include "storage/pictures.hpp"

#include "platform/image.hpp"
#include "platform/utf8_paths.hpp"

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

bool isLineColumnIndex(const std::string &index)
{
    static const std::regex pattern(R"(\d{1,9}\.\d{1,9})");
    return std::regex_match(index, pattern);
}

NewCachedPicture cacheInsertedPicture(const fs::path &cacheFolder, const std::string &chosen,
                                      std::chrono::system_clock::time_point when)
{
    const std::string png = platform::shrunkPicturePng(utf8Path(chosen), pictureBox);
    return cacheNewPicture(cacheFolder, when, png);
}

