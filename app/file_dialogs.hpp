// The open, save and picture dialogs: the desktop's own chooser where it
// has one, the toolkit's dialog otherwise.
#pragma once

#include <string>
#include <vector>

struct DialogFileType {
    const char *label;
    std::vector<const char *> patterns;  // "*.png"
    std::vector<const char *> mimeTypes;  // "image/png"; the toolkit's dialog goes by the patterns alone
};

struct FileDialog {
    bool save;
    const char *title;
    std::string folder;  // as the toolkit's dialog takes it: the notes folder, "~/Pictures"
    std::vector<DialogFileType> types;
    const char *defaultExtension;  // added to a saved name without one; nullptr for none
};

// The chosen path, or an empty path when the dialog was cancelled.
std::string showFileDialog(const FileDialog &dialog);
