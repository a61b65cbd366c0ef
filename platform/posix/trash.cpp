// Linux: GLib's g_file_trash, which keeps the FreeDesktop.org trash
// layout ($XDG_DATA_HOME/Trash, or a .Trash folder at the top of another
// file system), as the desktops' file managers do. GIO is loaded on first
// use: the program needs it for nothing else at start-up.
#include "platform/trash.hpp"

#include "platform/loaded_library.hpp"

#include <gio/gio.h>

namespace platform {
namespace {

struct Gio {
    decltype(&g_file_new_for_path) newForPath = nullptr;
    decltype(&g_file_trash) trash = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
};

// Null when GIO cannot be loaded; `why` says why.
const Gio *gio(std::string &why)
{
    static Gio functions;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string loaderMessage;
        const LoadedLibrary library = LoadedLibrary::load("libgio-2.0.so.0", loaderMessage);
        if (!library) {
            failure = "cannot load GIO: " + loaderMessage;
        } else if (!library.find("g_file_new_for_path", functions.newForPath) ||
                   !library.find("g_file_trash", functions.trash) ||
                   !library.find("g_object_unref", functions.unref) ||
                   !library.find("g_error_free", functions.errorFree)) {
            functions = Gio();
            failure = "GIO lacks g_file_trash";
        }
    }
    why = failure;
    return functions.trash ? &functions : nullptr;
}

}  // namespace

bool deletesWhatTrashRefuses() { return true; }

std::string trashName() { return "the trash"; }

bool moveToTrash(const std::filesystem::path &file, std::string &why)
{
    const Gio *functions = gio(why);
    if (!functions) return false;
    GFile *handle = functions->newForPath(std::filesystem::absolute(file).c_str());
    GError *error = nullptr;
    const bool trashed = functions->trash(handle, nullptr, &error);
    functions->unref(handle);
    if (!trashed) {
        why = error && error->message ? error->message : "the trash refused it";
        if (error) functions->errorFree(error);
    }
    return trashed;
}

}  // namespace platform
