/*
 * Turns the command line into a C-style argument array for runScrivlet, whose result becomes the
 * exit code.
 */
#include "app/startup.hpp"
#include "platform/arguments.hpp"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    platform::useParentConsole();
    std::vector<std::string> words = platform::commandLineWords(argc, argv);
    std::vector<char *> args;
    // The pointers reach into words, so it must stay unchanged while they are used.
    for (std::string &word : words) args.push_back(word.data());
    args.push_back(nullptr);
    return runScrivlet(static_cast<int>(words.size()), args.data());
}
