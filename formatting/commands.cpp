// The formatting folder's Tcl commands: name, procedure, accepted words.
#include "formatting/commands.hpp"

namespace formatting {

const std::vector<tk::Command> &commands()
{
    static const std::vector<tk::Command> table{
        {"bolder", bolder, 0, 1, "?event?"},
        {"italicizer", italicizer, 0, 1, "?event?"},
        {"underliner", underliner, 0, 1, "?event?"},
        {"strikethrough", strikethrough, 0, 1, "?event?"},
        {"codify", codify, 0, 1, "?event?"},
        {"link", link, 0, 1, "?event?"},
        {"setColor", setColor, 0, 1, "?event?"},
        {"openLink", openLink, 0, 1, "?event?"},
        {"bulletList", bulletList, 0, 1, "?event?"},
    };
    return table;
}

}  // namespace formatting
