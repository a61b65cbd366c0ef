// Linux: the XDG base directory rules. XDG_DATA_HOME and XDG_CONFIG_HOME
// count only when they hold an absolute path; otherwise the data folder is
// ~/.local/share and the configuration folder ~/.config, the home taken
// from $HOME when that is absolute or else from the password database.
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

fs::path homeDirectory()
{
    // A relative HOME would put the notes wherever the program was started.
    const char *home = std::getenv("HOME");
    if (home && fs::path(home).is_absolute()) return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir && fs::path(entry->pw_dir).is_absolute())
        return entry->pw_dir;
    throw std::runtime_error("cannot find the home folder: HOME is not an absolute path and the user has no home");
}

void claimPrivateDirectory(const fs::path &folder)
{
    // stat follows a link: what counts is the folder it leads to.
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT) return;  // made private when it is made
        throw std::runtime_error("cannot use the data folder " + folder.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode))
        throw std::runtime_error("cannot use the data folder " + folder.string() + ": it is not a folder");
    if (status.st_uid != geteuid()) {
        const passwd *owner = getpwuid(status.st_uid);
        throw std::runtime_error("will not keep notes in " + folder.string() + ": the folder belongs to " +
                                 (owner && owner->pw_name ? std::string(owner->pw_name)
                                                          : "user " + std::to_string(status.st_uid)) +
                                 ", not to this user");
    }
    if ((status.st_mode & 077) != 0 && chmod(folder.c_str(), status.st_mode & 0700) != 0)
        throw std::runtime_error("cannot make the data folder " + folder.string() + " private: " +
                                 std::strerror(errno));
}

std::optional<fs::path> autostartFolder()
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && fs::path(configHome).is_absolute()) return fs::path(configHome) / "autostart";
    return homeDirectory() / ".config" / "autostart";
}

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
