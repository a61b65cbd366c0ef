// The four accent themes: the colour of the title bar, its controls and the
// emphasised text.
#include "app/themes.hpp"

#include "app/state.hpp"
#include "app/widgets.hpp"
#include "platform/tcl.hpp"

#include <stdexcept>

const std::array<AccentTheme, 4> accentThemes{{
    {"yellow", &yellowTheme, "accentyellow", "Yellow", "#E6B905", "accentyellow()"},
    {"pink", &pinkTheme, "accentpink", "Pink", "#EB8EC6", "accentpink()"},
    {"green", &greenTheme, "accentgreen", "Green", "#65BA5A", "accentgreen()"},
    {"blue", &blueTheme, "accentblue", "Blue", "#59C0E7", "accentblue()"},
}};

const AccentTheme &activeAccentTheme()
{
    for (const AccentTheme &theme : accentThemes)
        if (*theme.flag) return theme;
    throw std::logic_error("no accent theme is active");
}

void applyAccentTheme(const AccentTheme &theme)
{
    for (const AccentTheme &other : accentThemes) *other.flag = &other == &theme;
    for (const std::string &item : accentItems)
        tk::call({item, "configure", "-background", theme.colour, "-activebackground", theme.colour});
    tk::call({widgets::titleBar, "configure", "-background", theme.colour});
    tk::call({widgets::notes, "tag", "configure", "emphColor", "-foreground", theme.colour});
    // Everything is set before the window is redrawn; a tick that falls due
    // during the update already sees the new theme.
    tk::evalConstant("update");
}

namespace {

// One command per theme, named by its operation. The menu's radio entries
// run them; they carry no variable of their own, so Tk marks them through
// its shared default one.
struct ThemeCommands {
    ThemeCommands()
    {
        for (const AccentTheme &theme : accentThemes)
            tk::CommandRegistration(theme.operation, [&theme](const std::vector<tk::Obj> &) {
                applyAccentTheme(theme);
                return tk::Obj();
            });
    }
};
const ThemeCommands themeCommands;

}  // namespace
