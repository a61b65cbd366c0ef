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

}  // namespace

bool isWebAddress(std::string_view text)
{
    for (std::string_view beginning : webAddressBeginnings)
        if (beginsWithIgnoringCase(text, beginning)) return true;
    return false;
}
