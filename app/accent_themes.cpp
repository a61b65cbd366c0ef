#include "app/accent_themes.hpp"

#include "note/note_window.hpp"
#include "note/tag_names.hpp"
#include "note/widgets.hpp"

void setAccentTheme(NoteWindow &window, const AccentTheme &theme)
{
    window.setTheme(theme);
    for (const std::string &item : window.accentItems)
        tk::call({item, "configure", "-background", theme.colour, "-activebackground", theme.colour});
    tk::call({widgets::titleBar, "configure", "-background", theme.colour});
    tk::call({widgets::scrollIndicator, "configure", "-background", theme.colour});
    tk::call({widgets::notes, "tag", "configure", emphasisTag, "-foreground", theme.colour});
}

void applyAccentTheme(NoteWindow &window, const AccentTheme &theme)
{
    setAccentTheme(window, theme);
    // Everything is set before the window is redrawn; a tick that falls due
    // during the update already sees the new theme.
    tk::evalConstant("update");
}

// The menu's radio entries run these; they carry no variable of their own,
// so Tk marks them through its shared default one.
WindowProcedure themeCommand(const AccentTheme &theme)
{
    return [&theme](NoteWindow &window, const tk::Args &) {
        applyAccentTheme(window, theme);
        return tk::Obj();
    };
}
