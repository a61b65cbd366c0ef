#include "formatting/web_address.hpp"

#include <array>

namespace {

constexpr std::array<std::string_view, 4> webAddressBeginnings{"http://", "https://", "mailto:",
                                                               "www."};

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool beginsWithIgnoringCase(std::string_view text, std::string_view beginning)
{
    if (text.size() < beginning.size()) return false;
    for (size_t i = 0; i < beginning.size(); ++i)
        if (lowerAscii(text[i]) != beginning[i]) return false;
    return true;
}

// C0 controls, DEL, and the C1 controls U+0080 to U+009F as UTF-8: no
// address holds one, and an ESC or a BEL would reach the browser's command
// line and the terminal. The line end and the tab are the text area's own
// (a selection over several lines, a bulleted line) and stay allowed.
bool hasControlCharacter(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) return true;
        if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

}  // namespace

bool isWebAddress(std::string_view text)
{
    if (hasControlCharacter(text)) return false;
    for (std::string_view beginning : webAddressBeginnings)
        if (beginsWithIgnoringCase(text, beginning)) return true;
    return false;
}
