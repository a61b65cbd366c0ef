// The desktop's own file chooser, where the desktop has one that the
// toolkit does not show by itself. On Linux that is the chooser of the XDG
// desktop portal (GNOME's or KDE's dialog, with its places, recent files
// and search); on Windows the toolkit's dialogs already are the system's,
// so there is nothing more to ask for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileChooserType {
    std::string label;
    std::vector<std::string> patterns;   // "*.png"
    std::vector<std::string> mimeTypes;  // "image/png"
};

struct FileChooserRequest {
    bool save = false;
    std::string title;
    std::filesystem::path folder;  // absolute
    std::vector<FileChooserType> types;
    std::string parentWindow;  // the toolkit's path of the window the dialog belongs to
};

// Shows the desktop's chooser and waits for it while the toolkit's events
// (timers included) go on being handled. Returns the chosen path, or an
// empty path when the user cancelled. Returns nothing when the desktop has
// no chooser of its own or the chooser failed; a failure has then been
// reported on stderr, and the caller shows the toolkit's dialog instead.
std::optional<std::string> chooseFileOnDesktop(const FileChooserRequest &request);

}  // namespace platform
