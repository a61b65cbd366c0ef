// The code, link and colour toggles, each a single tag beside the style
// tags, and the command that opens a selected link in the web browser.
#include "formatting/commands.hpp"
#include "formatting/selection.hpp"
#include "formatting/tag_styles.hpp"
#include "formatting/web_address.hpp"
#include "note/note_window.hpp"
#include "note/tag_names.hpp"
#include "platform/process.hpp"
#include "platform/tcl.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct SingleTagToggle {
    const CommandRow &command;
    const char *tag;
};

constexpr std::array<SingleTagToggle, 3> singleTagToggles{{
    {formatting::commands::codify, "code"},
    {formatting::commands::link, linkTag},
    {formatting::commands::setColor, emphasisTag},
}};

// Configures the tag, then removes it from the selection when the first
// selected character carries it and adds it over the selection otherwise.
tk::Obj runSingleTagToggle(NoteWindow &window, const SingleTagToggle &toggle)
{
    configureFormattingTag(toggle.tag, window.theme());
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected(toggle.command.name);
        return tk::breakResult();
    }
    if (formatting::selectionStartCarries(toggle.tag))
        formatting::removeTagFromSelection(toggle.tag);
    else
        formatting::addTagToSelection(toggle.tag);
    return tk::breakResult();
}

}  // namespace

namespace formatting {

std::vector<CommandDefinition> tagToggleCommands()
{
    std::vector<CommandDefinition> toggles;
    for (const SingleTagToggle &toggle : singleTagToggles)
        toggles.push_back({toggle.command, WindowProcedure([&toggle](NoteWindow &window, const tk::Args &) { return runSingleTagToggle(window, toggle); })});
    return toggles;
}

// When the selection starts on link text, hands the whole selected text,
// unchanged, to the web browser.
tk::Obj openLink(const tk::Args &)
{
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected(commands::openLink.name);
        return tk::breakResult();
    }
    if (!formatting::selectionStartCarries(linkTag)) return tk::breakResult();
    openInWebBrowser(commands::openLink.name, formatting::selectedText());
    return tk::breakResult();
}

// Only web addresses are let through.
void openInWebBrowser(const char *command, const std::string &address)
{
    if (!isWebAddress(address)) {
        tk::reportError(std::string(command) + ": not opening \"" + address +
                        "\": only http://, https://, mailto: and www. addresses are opened");
        return;
    }
    tk::reportError(std::string(command) + ": opening \"" + address + "\" in the web browser");
    try {
        platform::openWebAddress(address);
    } catch (const std::runtime_error &error) {
        tk::reportError(std::string(command) + ": " + error.what());
    }
}

}  // namespace formatting
