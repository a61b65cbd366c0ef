#include "app/command_line.hpp"

#include <CLI/CLI.hpp>

bool parseCommandLine(int argc, char **argv, std::optional<std::string> &file, int &exitCode)
{
    CLI::App app{"Open a file"};
    // A refused command line shows the whole usage, not just the complaint.
    app.failure_message(CLI::FailureMessage::help);
    std::string path;
    CLI::Option *option = app.add_option("file", path, "Name of the file to load");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        exitCode = app.exit(error);
        return false;
    }
    if (option->count() > 0) file = path;
    return true;
}
