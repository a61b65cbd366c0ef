// The two ways of showing a note's path; each platform picks its own.
#include "platform/file_names.hpp"

namespace platform {

std::string shownNameDriveC(const std::string &path)
{
    const size_t drive = path.find("C:/");
    if (drive == std::string::npos) return path;
    const size_t lastSlash = path.rfind('/');
    return path.substr(0, drive) + path.substr(lastSlash + 1);
}

std::string shownNameAbsolute(const std::string &path)
{
    if (path.empty() || path.front() != '/') return path;
    return path.substr(path.rfind('/') + 1);
}

}  // namespace platform
