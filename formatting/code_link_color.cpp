// The code, link and colour toggles, each a single tag beside the style
// tags, and the command that opens a selected link in the web browser.
#include "formatting/commands.hpp"
#include "formatting/selection.hpp"
#include "formatting/tag_styles.hpp"
#include "formatting/web_address.hpp"
#include "note/tag_names.hpp"
#include "platform/process.hpp"
#include "platform/tcl.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SingleTagToggle {
    const char *command;
    const char *tag;
};

constexpr std::array<SingleTagToggle, 3> singleTagToggles{{
    {"codify", "code"},
    {"link", linkTag},
    {"setColor", emphasisTag},
}};

// Configures the tag, then removes it from the selection when the first
// selected character carries it and adds it over the selection otherwise.
tk::Obj runSingleTagToggle(const SingleTagToggle &toggle)
{
    configureFormattingTag(toggle.tag);
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected(toggle.command);
        return tk::breakResult();
    }
    if (formatting::selectionStartCarries(toggle.tag))
        formatting::removeTagFromSelection(toggle.tag);
    else
        formatting::addTagToSelection(toggle.tag);
    return tk::breakResult();
}

const SingleTagToggle &singleTagToggle(std::string_view command)
{
    for (const SingleTagToggle &toggle : singleTagToggles)
        if (command == toggle.command) return toggle;
    throw std::logic_error("no tag toggle is named " + std::string(command));
}

}  // namespace

namespace formatting {

tk::Obj codify(const tk::Args &) { return runSingleTagToggle(singleTagToggle("codify")); }
tk::Obj link(const tk::Args &) { return runSingleTagToggle(singleTagToggle("link")); }
tk::Obj setColor(const tk::Args &) { return runSingleTagToggle(singleTagToggle("setColor")); }

// When the selection starts on link text, hands the whole selected text,
// unchanged, to the web browser.
tk::Obj openLink(const tk::Args &)
{
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected("openLink");
        return tk::breakResult();
    }
    if (!formatting::selectionStartCarries(linkTag)) return tk::breakResult();
    openInWebBrowser("openLink", formatting::selectedText());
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
