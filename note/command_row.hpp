// What a command of the note window is. The formatting and app folders each
// describe their Tcl commands with these rows; a key, button or menu entry
// names a command by its row, and the Tcl name is taken from there.
#pragma once

#include "platform/tcl.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <variant>

class NoteWindow;

struct CommandRow {
    const char *name;  // the Tcl command
    // The words after the name it takes (maxArgs tk::anyCount: no limit),
    // as "wrong # args" names them.
    int minArgs = 0;
    int maxArgs = 0;
    const char *usage = "";
    // It changes the note other than by typing: each run counts in
    // the window's change counter as it starts, which the autosave tick reads with the
    // text area's modified flag.
    bool changesNote = false;
    // It works on the selected text; with nothing selected it says so on
    // the console and leaves the note alone.
    bool needsSelection = false;
    // Everything it changes in the note, text and tags, is one undo step of
    // its own: the command table closes the steps before and after it, and
    // the note's undo history records its tag changes too.
    bool oneUndoStep = false;
};

// A procedure that works on the note window. Defining the command gives it
// the window it was defined for, which the command carries as its client
// data.
using WindowProcedure = std::function<tk::Obj(NoteWindow &window, const tk::Args &args)>;

// A row and the C++ function that runs it: one line of a folder's table.
// The function needs the note window, or nothing of it.
struct CommandDefinition {
    CommandRow row;
    std::variant<tk::Procedure, WindowProcedure> procedure;
};

// The binding script that runs `row` with the event's fields (`"%x %y"`)
// and stops the event's other bindings when it returns "break". Only
// constants of our own source go into it.
inline std::string breakingScript(const CommandRow &row, std::string_view fields = {})
{
    std::string command = row.name;
    if (!fields.empty()) command.append(" ").append(fields);
    return "if {[" + command + "] eq {break}} break";
}

// The binding script that runs `row` with the event's fields.
inline std::string bindingScript(const CommandRow &row, std::string_view fields)
{
    return std::string(row.name) + " " + std::string(fields);
}
