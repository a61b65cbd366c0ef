// Linux: the words arrive as the starting program passed them.
#include "platform/arguments.hpp"

namespace platform {

std::vector<std::string> commandLineWords(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void useParentConsole() {}

}  // namespace platform
