// "Clear Cache": removes the cached pictures that no note uses, into the
// desktop's trash, and says what it did.
#pragma once

#include "note/note_window.hpp"
#include "platform/tcl.hpp"

tk::Obj clearCacheCommand(NoteWindow &window, const tk::Args &args);  // clearCache
