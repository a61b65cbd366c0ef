// What both systems' folder watchers share: telling the changes.
#include "platform/folder_watch.hpp"

#include "platform/tcl.hpp"
#include "platform/utf8_paths.hpp"

namespace platform {

void tellFolderChanges(const std::string &command,
                       const std::vector<std::pair<std::filesystem::path, std::string>> &changes)
{
    for (const auto &[folder, name] : changes) {
        try {
            tk::call({command, utf8Text(folder), name});
        } catch (const std::exception &error) {
            tk::reportError(error.what());
        }
    }
}

}  // namespace platform
