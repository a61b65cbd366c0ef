// Linux: the XDG base directory rules. XDG_DATA_HOME counts only when it
// holds an absolute path; otherwise the data folder is ~/.local/share, the
// home taken from $HOME or, without it, from the password database.
#include "platform/program_directory.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace platform {
namespace {

fs::path homeDirectory()
{
    const char *home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    throw std::runtime_error("cannot find the home folder: HOME is not set");
}

}  // namespace

fs::path userDataDirectory()
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "scrivlet";
    return homeDirectory() / ".local" / "share" / "scrivlet";
}

void makePrivateDirectories(const fs::path &folder)
{
    fs::path made;
    for (const fs::path &part : folder) {
        made /= part;
        if (mkdir(made.c_str(), 0700) == 0 || errno == EEXIST) {
            struct stat status {};
            if (stat(made.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
            errno = ENOTDIR;
        }
        throw std::runtime_error("cannot create folder " + made.string() + ": " + std::strerror(errno));
    }
}

}  // namespace platform
