// The formatting commands, as the buttons, the keys and the menu run them.
// Each that the keys run takes the key event as an optional word and
// ignores it, and returns "break" when it has run to its end.
#pragma once

#include "note/command_row.hpp"
#include "platform/tcl.hpp"

#include <string>
#include <vector>

namespace formatting {

// What each formatting command is.
namespace commands {

// A style command: it changes the selected text as one undo step, and
// takes the key event as an optional word.
constexpr CommandRow styleCommand(const char *name)
{
    return {.name = name, .maxArgs = 1, .usage = "?event?", .changesNote = true, .needsSelection = true,
            .oneUndoStep = true};
}

inline constexpr CommandRow bolder = styleCommand("bolder");
inline constexpr CommandRow italicizer = styleCommand("italicizer");
inline constexpr CommandRow underliner = styleCommand("underliner");
inline constexpr CommandRow strikethrough = styleCommand("strikethrough");
inline constexpr CommandRow codify = styleCommand("codify");
inline constexpr CommandRow link = styleCommand("link");
inline constexpr CommandRow setColor = styleCommand("setColor");
inline constexpr CommandRow bulletList = styleCommand("bulletList");
// The three that follow links only read the note: opening the selected
// link, Ctrl+click on one, and the hand pointer over one while Ctrl is held.
// clang-format off
inline constexpr CommandRow openLink{.name = "openLink", .maxArgs = 1, .usage = "?event?", .needsSelection = true};
inline constexpr CommandRow openLinkAt{.name = "openLinkAt", .minArgs = 2, .maxArgs = 2, .usage = "x y"};
inline constexpr CommandRow linkPointer{.name = "linkPointer", .minArgs = 3, .maxArgs = 3, .usage = "x y state"};
// clang-format on

}  // namespace commands

// The font toggles bolder, italicizer, underliner and strikethrough, each
// made from its own row of their decision tables (font_toggles.cpp).
std::vector<CommandDefinition> fontToggleCommands();
// The single-tag toggles codify, link and setColor (code_link_color.cpp).
std::vector<CommandDefinition> tagToggleCommands();
tk::Obj openLink(const tk::Args &args);       // code_link_color.cpp
tk::Obj openLinkAt(const tk::Args &args);     // link_click.cpp
tk::Obj linkPointer(const tk::Args &args);
tk::Obj bulletList(const tk::Args &args);     // bullet_list.cpp
// Return and Backspace in a list item (bullet_list.cpp): each returns
// "break" only when it changed the item, else the text area's own binding
// runs. They edit the text as typing does, so their rows are among the
// text area's own editing in app/commands.hpp.
tk::Obj listReturn(const tk::Args &args);
tk::Obj listBackspace(const tk::Args &args);

// Hands `address` to the web browser when it is a web address, and says on
// the console, in the name of `command`, what it did (code_link_color.cpp).
void openInWebBrowser(const char *command, const std::string &address);

// Every formatting command with its procedure, read when the interpreter
// is created.
const std::vector<CommandDefinition> &commandTable();

}  // namespace formatting
