// Linux file systems tell letter case apart: names are the same only byte
// for byte.
#include "platform/file_names.hpp"

namespace platform {

bool sameFileName(std::string_view a, std::string_view b)
{
    return a == b;
}

std::string shownName(const std::string &path)
{
    return shownNameAbsolute(path);
}

}  // namespace platform
