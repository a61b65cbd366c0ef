#include "platform/exclusive_file.hpp"

namespace platform {

std::string shortenedStem(const std::string &stem, const std::string &suffix, size_t limit)
{
    if (stem.size() + suffix.size() <= limit) return stem;
    size_t keep = suffix.size() < limit ? limit - suffix.size() : 0;
    if (keep > stem.size()) keep = stem.size();
    // Back to the start of a character: a continuation byte is 10xxxxxx.
    while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return stem.substr(0, keep);
}

}  // namespace platform
