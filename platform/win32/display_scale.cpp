// Windows scales the window and its pictures by itself.
#include "platform/display_scale.hpp"

namespace platform {

std::optional<double> desktopDpi() { return std::nullopt; }

}  // namespace platform
