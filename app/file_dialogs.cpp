#include "app/file_dialogs.hpp"

#include "note/widgets.hpp"
#include "platform/file_chooser.hpp"
#include "platform/tcl.hpp"

#include <filesystem>
#include <optional>

namespace {

// One dialog at a time: the desktop's chooser leaves the note window
// usable, so a second dialog could otherwise be asked for while one is up.
// Program-wide on purpose: a dialog is the process's, and its grab holds
// every window of it.
bool dialogShown = false;

struct DialogShown {
    DialogShown() { dialogShown = true; }
    ~DialogShown() { dialogShown = false; }
};

tk::Obj toolkitFileTypes(const FileDialog &dialog)
{
    std::vector<tk::Obj> types;
    for (const DialogFileType &type : dialog.types) {
        std::vector<tk::Obj> patterns(type.patterns.begin(), type.patterns.end());
        types.push_back(tk::Obj::list({type.label, tk::Obj::list(patterns)}));
    }
    return tk::Obj::list(types);
}

std::string toolkitDialog(const FileDialog &dialog)
{
    std::vector<tk::Obj> words{dialog.save ? "tk_getSaveFile" : "tk_getOpenFile", "-title", dialog.title,
                               "-initialdir", dialog.folder, "-filetypes", toolkitFileTypes(dialog)};
    if (dialog.defaultExtension) words.insert(words.end(), {"-defaultextension", dialog.defaultExtension});
    return tk::call(words).str();
}

platform::FileChooserRequest desktopRequest(const FileDialog &dialog)
{
    platform::FileChooserRequest request;
    request.save = dialog.save;
    request.title = dialog.title;
    // The folder as the toolkit's dialog would open it ("~" is the home folder).
    request.folder = std::filesystem::path(tk::call({"file", "normalize", dialog.folder}).str());
    for (const DialogFileType &type : dialog.types)
        request.types.push_back({type.label, {type.patterns.begin(), type.patterns.end()},
                                 {type.mimeTypes.begin(), type.mimeTypes.end()}});
    request.parentWindow = widgets::window;
    return request;
}

// The desktop's chooser returns the name as typed. Like the toolkit's
// dialog, a saved name without an extension gets the default one, and
// replacing a file of that name is confirmed first; the chooser has only
// confirmed the name without it.
std::string withDefaultExtension(const FileDialog &dialog, std::string path)
{
    if (!dialog.save || !dialog.defaultExtension || path.empty()) return path;
    const std::filesystem::path chosen(std::u8string(path.begin(), path.end()));
    if (!chosen.extension().empty()) return path;
    path += dialog.defaultExtension;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())), error)) return path;
    const std::string name = tk::call({"file", "tail", path}).str();
    const std::string answer =
        tk::call({"tk_messageBox", "-icon", "warning", "-type", "yesno", "-title", dialog.title, "-parent",
                  widgets::window, "-message",
                  "File \"" + name + "\" already exists.\nDo you want to overwrite it?"})
            .str();
    return answer == "yes" ? path : std::string();
}

}  // namespace

std::string showFileDialog(const FileDialog &dialog)
{
    if (dialogShown) {
        tk::reportError(std::string("\"") + dialog.title + "\": another file dialog is still open");
        return {};
    }
    DialogShown shown;
    if (std::optional<std::string> chosen = platform::chooseFileOnDesktop(desktopRequest(dialog)))
        return withDefaultExtension(dialog, *chosen);
    return toolkitDialog(dialog);
}
