// Windows: the toolkit's file dialogs are the system's own.
#include "platform/file_chooser.hpp"

namespace platform {

std::optional<std::string> chooseFileOnDesktop(const FileChooserRequest &) { return std::nullopt; }

}  // namespace platform
