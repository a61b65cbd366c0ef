// "Clear Cache". A picture stays while any note uses it: a note in the
// notes folder or a folder below it names it, or a note window shows it,
// saved or not (each window holds the files it shows, so this window's own
// and every other window's pictures stay). The rest goes to the desktop's
// trash, so that a note kept elsewhere can have its pictures back; where
// no trash takes a file, it is deleted (on Linux) or left where it is (on
// Windows, where the shell would ask first). One message then says what went
// where; a failure is said there too, and on stderr.
#include "app/clear_cache.hpp"

#include "app/program_directory.hpp"
#include "note/note_window.hpp"
#include "storage/picture_cache.hpp"
#include "storage/pictures.hpp"

#include <set>

tk::Obj clearCacheCommand(NoteWindow &window, const tk::Args &)
{
    std::set<std::string> kept;
    for (const PictureEntry &entry : window.pictures.entries) kept.insert(entry.stem);
    CacheClearing clearing;
    try {
        clearing = clearPictureCache(programFolders().notes, programFolders().pictureCache, kept);
    } catch (const std::exception &error) {
        // Nothing was removed; stderr and the message say why.
        tk::reportError(error.what());
        tk::call({"tk_messageBox", "-type", "ok", "-icon", "error", "-title", " ", "-message", error.what()});
        return {};
    }
    if (!clearing.failure.empty()) tk::reportError("cannot clear the picture cache: " + clearing.failure);
    tk::call({"tk_messageBox", "-type", "ok", "-icon", clearing.failure.empty() ? "info" : "error", "-title", " ",
              "-message", describeCacheClearing(clearing)});
    return {};
}
