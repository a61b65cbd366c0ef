// The formatting commands, as the buttons, the keys and the menu run them.
// Each takes the key event as an optional word and ignores it, and returns
// "break" when it has run to its end.
#pragma once

#include "platform/tcl.hpp"

#include <vector>

namespace formatting {

tk::Obj bolder(const tk::Args &args);         // font_toggles.cpp
tk::Obj italicizer(const tk::Args &args);
tk::Obj underliner(const tk::Args &args);
tk::Obj strikethrough(const tk::Args &args);
tk::Obj codify(const tk::Args &args);         // code_link_color.cpp
tk::Obj link(const tk::Args &args);
tk::Obj setColor(const tk::Args &args);
tk::Obj openLink(const tk::Args &args);
tk::Obj bulletList(const tk::Args &args);     // bullet_list.cpp

// The table of the commands above, read when the interpreter is created.
const std::vector<tk::Command> &commands();

}  // namespace formatting
