// "Clear Cache". A picture stays while any note uses it: a note in the
// notes folder or a folder below it names it, or a note window shows it,
// saved or not (each window holds the files it shows, so this window's own
// and every other window's pictures stay). The rest goes to the desktop's
// trash, so that a note kept elsewhere can have its pictures back; where
// no trash takes a file, it is deleted. One message then says what went
// where.
#include "app/clear_cache.hpp"

#include "note/state.hpp"
#include "storage/picture_cache.hpp"
#include "storage/pictures.hpp"

#include <set>

tk::Obj clearCacheCommand(const tk::Args &)
{
    std::set<std::string> kept;
    for (const PictureEntry &entry : images) kept.insert(entry.stem);
    const CacheClearing clearing = clearPictureCache(notesFolder, pictureCacheFolder, kept);
    tk::call({"tk_messageBox", "-type", "ok", "-icon", "info", "-title", " ", "-message",
              describeCacheClearing(clearing)});
    return {};
}
