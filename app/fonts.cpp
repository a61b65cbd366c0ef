// The note is designed for "Segoe UI" and "Consolas". Where they are not
// installed (most Linux desktops) the closest installed families stand in.
#include "app/fonts.hpp"

#include "note/font_families.hpp"
#include "platform/tcl.hpp"

#include <array>
#include <set>

namespace {

std::set<std::string> installedFamilies()
{
    std::set<std::string> families;
    for (const tk::Obj &family : tk::call({"font", "families"}).elements())
        families.insert(family.str());
    return families;
}

// Tk's -fixed flag is unreliable with fontconfig, so measure instead: a
// monospace family draws "iiii" as wide as "WWWW".
bool isMonospace(const std::string &family)
{
    tk::Obj font = tk::call({"list", family, "11"});
    return tk::call({"font", "measure", font, "iiii"}).toInt() ==
           tk::call({"font", "measure", font, "WWWW"}).toInt();
}

}  // namespace

void chooseFontFamilies()
{
    const std::set<std::string> families = installedFamilies();

    constexpr std::array textCandidates{"Segoe UI", "DejaVu Sans", "Liberation Sans", "Noto Sans"};
    textFontFamily = "Helvetica";
    for (const char *candidate : textCandidates)
        if (families.count(candidate)) {
            textFontFamily = candidate;
            break;
        }

    constexpr std::array codeCandidates{"Consolas", "DejaVu Sans Mono", "Liberation Mono",
                                        "Noto Mono", "Courier New", "Courier"};
    codeFontFamily = "Courier";
    for (const char *candidate : codeCandidates)
        if (families.count(candidate) && isMonospace(candidate)) {
            codeFontFamily = candidate;
            break;
        }
}
