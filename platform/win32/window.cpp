// Windows: a tool window (no taskbar button) without window-manager frame.

#include "platform/tcl.hpp"
#include "platform/window.hpp"

namespace platform {

void makeToolWindow(const char *path)
{
    tk::call({"wm", "withdraw", path});
    tk::call({"wm", "attributes", path, "-toolwindow", "1", "-alpha", "0.99"});
    tk::call({"wm", "overrideredirect", path, "1"});
}

void applyStacking(const char *path, std::span<const StackingAction> actions)
{
    applyWithToolkit(path, actions);
}

}  // namespace platform
