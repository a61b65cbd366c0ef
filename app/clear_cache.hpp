// "Clear Cache": removes the cached pictures that no note uses, into the
// desktop's trash, and says what it did.
#pragma once

#include "platform/tcl.hpp"

tk::Obj clearCacheCommand(const tk::Args &args);  // clearCache
