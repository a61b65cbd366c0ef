#include "app/accent_themes.hpp"

#include "note/state.hpp"
#include "note/tag_names.hpp"
#include "note/widgets.hpp"

void setAccentTheme(const AccentTheme &theme)
{
    accentTheme = &theme;
    for (const std::string &item : accentItems)
        tk::call({item, "configure", "-background", theme.colour, "-activebackground", theme.colour});
    tk::call({widgets::titleBar, "configure", "-background", theme.colour});
    tk::call({widgets::scrollIndicator, "configure", "-background", theme.colour});
    tk::call({widgets::notes, "tag", "configure", emphasisTag, "-foreground", theme.colour});
}

void applyAccentTheme(const AccentTheme &theme)
{
    setAccentTheme(theme);
    // Everything is set before the window is redrawn; a tick that falls due
    // during the update already sees the new theme.
    tk::evalConstant("update");
}

// The menu's radio entries run these; they carry no variable of their own,
// so Tk marks them through its shared default one.
tk::Procedure themeCommand(const AccentTheme &theme)
{
    return [&theme](const tk::Args &) {
        applyAccentTheme(theme);
        return tk::Obj();
    };
}
