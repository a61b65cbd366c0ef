// The code, link and colour toggles, each a single tag beside the style
// tags, and the command that opens a selected link in the web browser.
#include "formatting/selection.hpp"
#include "formatting/tag_styles.hpp"
#include "formatting/web_address.hpp"
#include "platform/process.hpp"
#include "platform/tcl.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct SingleTagToggle {
    const char *command;
    const char *tag;
};

constexpr std::array<SingleTagToggle, 3> singleTagToggles{{
    {"codify", "code"},
    {"link", "link"},
    {"setColor", "emphColor"},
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

tk::Procedure commandFor(const SingleTagToggle &toggle)
{
    return [&toggle](const std::vector<tk::Obj> &args) {
        formatting::checkOptionalEventArgument(toggle.command, args.size());
        return runSingleTagToggle(toggle);
    };
}

// When the selection starts on link text, hands the whole selected text,
// unchanged, to the web browser; only web addresses are let through.
tk::Obj openLink(const std::vector<tk::Obj> &args)
{
    formatting::checkOptionalEventArgument("openLink", args.size());
    if (!formatting::hasSelection()) {
        formatting::reportNothingSelected("openLink");
        return tk::breakResult();
    }
    if (!formatting::selectionStartCarries("link")) return tk::breakResult();
    const std::string address = formatting::selectedText();
    if (!isWebAddress(address)) {
        tk::reportError("openLink: not opening \"" + address +
                        "\": only http://, https://, mailto: and www. addresses are opened");
        return tk::breakResult();
    }
    tk::reportError("openLink: opening \"" + address + "\" in the web browser");
    try {
        platform::openWebAddress(address);
    } catch (const std::runtime_error &error) {
        tk::reportError(std::string("openLink: ") + error.what());
    }
    return tk::breakResult();
}

const tk::CommandRegistration registrations[] = {
    {singleTagToggles[0].command, commandFor(singleTagToggles[0])},
    {singleTagToggles[1].command, commandFor(singleTagToggles[1])},
    {singleTagToggles[2].command, commandFor(singleTagToggles[2])},
    {"openLink", openLink},
};

}  // namespace
