/*
 * Declares the options to CLI11, parses into local variables and copies them to the caller's only
 * after the whole line was accepted. A refused line or a help request changes nothing but the exit
 * code.
 */
#include "app/command_line.hpp"

#include <CLI/CLI.hpp>

bool parseCommandLine(int argc, char **argv, std::optional<std::string> &file,
                      std::optional<platform::NoteWindowsAction> &gather, int &exitCode,
                      std::optional<NotePlace> *position, bool *restore)
{
    CLI::App app{"Open a file"};
    // A refused command line shows the whole usage, not just the complaint.
    app.failure_message(CLI::FailureMessage::help);
    std::string path;
    CLI::Option *option = app.add_option("file", path, "Name of the file to load");
    std::string place;
    // An empty string from the check means accepted, so a bad place is refused during parsing.
    CLI::Option *placeOption =
        app.add_option("--position", place, "Where the note window starts: X,Y, its top-left corner on the screen")
            ->check(CLI::Validator(
                [](std::string &text) { return parsePlace(text) ? std::string() : "not X,Y: " + text; }, "X,Y"));
    bool restoring = false;
    CLI::Option *restoreOption = app.add_flag(
        "--restore", restoring,
        "Open the note without the message that it was opened, as a note coming back at login "
        "does (its autostart entry gives this)");
    bool showAllWanted = false, hideAllWanted = false;
    CLI::Option *showAll =
        app.add_flag("--show-all", showAllWanted, "Show every note window and bring it to the front, then end");
    CLI::Option *hideAll = app.add_flag("--hide-all", hideAllWanted, "Hide every note window, then end");
    // An exclusion holds in both directions, so the next line need not name showAll again.
    showAll->excludes(hideAll)->excludes(option)->excludes(placeOption)->excludes(restoreOption);
    hideAll->excludes(option)->excludes(placeOption)->excludes(restoreOption);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // exit prints the help or the complaint and returns the code: zero for help, nonzero for a
        // refusal.
        exitCode = app.exit(error);
        return false;
    }
    // Counting tells a missing argument from an empty one; when missing, the caller's value stays.
    if (option->count() > 0) file = path;
    if (position && placeOption->count() > 0) *position = parsePlace(place);
    if (restore) *restore = restoring;
    if (showAllWanted) gather = platform::NoteWindowsAction::showAll;
    if (hideAllWanted) gather = platform::NoteWindowsAction::hideAll;
    return true;
}
