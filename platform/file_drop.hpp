// Files dropped on the note window from a file manager, or from any other
// program that drags files: the window asks what a drop of them would do
// while they hover over it, and takes them when they are dropped. The drag
// source learns either way whether the window took them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a drop of some files would come to.
enum class DropUse {
    none,  // nothing: the window refuses them
    told,  // nothing, but the user is told why: the window takes the drop
           // and then says it did not use it
    used,  // the window uses some of them
};

// What the window does with dropped files. The files are local paths
// (UTF-8, absolute), in the order the drag source gave them; whatever it
// offered that is no local file never reaches these.
struct FileDropHandlers {
    // What a drop of `files` would come to, asked while they hover over
    // the window: the pointer shows it, and the drag source is told.
    std::function<DropUse(const std::vector<std::string> &files)> use;
    // `files` were dropped with the pointer at (x, y) on the screen. Runs
    // from the event loop once the drag source has been answered and the
    // drag is over.
    std::function<void(const std::vector<std::string> &files, int x, int y)> dropped;
};

// The note window `path` (created, and marked as the note window by
// markNoteWindow, platform/note_windows.hpp) takes dropped files from now
// on. Throws std::runtime_error when it cannot say so.
void acceptFileDrops(const char *path, FileDropHandlers handlers);

// The local files a `text/uri-list` names (RFC 2483: one URI a line, CR LF
// or LF, '#' starts a comment): each file:// URI whose host is empty or
// "localhost", its path percent-decoded. A URI of another scheme or host,
// one whose path decodes to something no file name can be (a NUL, no
// leading slash, bytes that are not UTF-8), is left out.
std::vector<std::string> filesOfUriList(std::string_view uriList);

}  // namespace platform
