/*
 * Session management is absent here: joining does nothing, and no session counts as managed.
 */
#include "platform/session_manager.hpp"

namespace platform {

void joinSessionManager(const char *, const char *) {}

bool inManagedSession() { return false; }

}  // namespace platform
