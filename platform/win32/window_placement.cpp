// Windows: the toolkit places and moves the window as asked; the drag is
// the program's own, and a tool window needs no dialog type.
#include "platform/window_placement.hpp"

#include "platform/tcl.hpp"

#include <string>

namespace platform {

void placeWindow(const char *path, int width, int height, int x, int y)
{
    tk::call({"wm", "geometry", path,
              std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y)});
}

bool beginWindowMove(const char *, long long, long long, const char *) { return false; }

void moveWindow(const char *path, long long x, long long y)
{
    tk::call({"wm", "geometry", path, "+" + std::to_string(x) + "+" + std::to_string(y)});
}

void makeDialogOf(const char *, const char *) {}

}  // namespace platform
