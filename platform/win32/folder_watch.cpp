// Windows: folders are not watched yet; a note there takes outside changes
// when it is next opened, and a save over a file changed elsewhere still
// keeps both (a conflict copy). A folder is not held either: a note whose
// file went is saved anew, as before.
#include "platform/folder_watch.hpp"

namespace platform {

struct FolderWatch::Watches {};

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;
void FolderWatch::watch(const std::vector<std::filesystem::path> &, const char *) {}

HeldFolder::HeldFolder(const std::filesystem::path &folder) : path_(folder) {}
HeldFolder::~HeldFolder() = default;
HeldFolder::HeldFolder(HeldFolder &&other) noexcept : path_(std::move(other.path_)) {}
HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    path_ = std::move(other.path_);
    return *this;
}
bool HeldFolder::stillThere() const { return false; }

}  // namespace platform
