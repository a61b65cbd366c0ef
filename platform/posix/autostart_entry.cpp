// Linux: the desktop entry, written as it stands.
#include "platform/autostart_entry.hpp"

#include "platform/atomic_file.hpp"

namespace platform {

std::string autostartEntrySuffix() { return ".desktop"; }

void writeAutostartEntry(const std::filesystem::path &file, const AutostartEntry &entry)
{
    replaceFileAtomically(file, entry.desktopEntryText);
}

}  // namespace platform
