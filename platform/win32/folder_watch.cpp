// Windows: folders are not watched yet; a note there takes outside changes
// when it is next opened, and a save over a file changed elsewhere still
// keeps both (a conflict copy).
#include "platform/folder_watch.hpp"

namespace platform {

void watchFolders(const std::vector<std::filesystem::path> &, const char *) {}

}  // namespace platform
