// Windows: the display does not go away under a running program; the end
// of the session is a message (session_end.cpp).
#include "platform/display_lost.hpp"

namespace platform {

void runOnDisplayLost(const char *) {}

bool displayLost() { return false; }

}  // namespace platform
