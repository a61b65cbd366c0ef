// The stacking actions carried out by the toolkit's own operations. Windows
// always uses them; X11 falls back to them when no window manager runs.
#include "platform/window.hpp"

#include "platform/note_windows.hpp"
#include "platform/tcl.hpp"

namespace platform {

void applyWithToolkit(const char *path, std::span<const StackingAction> actions)
{
    for (StackingAction action : actions) {
        switch (action) {
        case StackingAction::show:
            if (!keptHidden()) tk::call({"wm", "deiconify", path});
            break;
        case StackingAction::raise: tk::call({"raise", path}); break;
        case StackingAction::lower: tk::call({"lower", path}); break;
        case StackingAction::topmostOn: tk::call({"wm", "attributes", path, "-topmost", 1}); break;
        case StackingAction::topmostOff: tk::call({"wm", "attributes", path, "-topmost", 0}); break;
        }
    }
}

}  // namespace platform
