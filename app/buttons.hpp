// The fourteen image buttons: their widgets, images, commands, hover
// handlers and places, in the order the images are loaded and the buttons
// are built.
#pragma once

#include "app/commands.hpp"
#include "formatting/commands.hpp"
#include "note/command_row.hpp"
#include "note/widgets.hpp"

#include <algorithm>
#include <array>

enum class Bar { title, formatting };
enum class ButtonKind { button, menubutton };

struct ImageButton {
    const char *path;
    const char *normalImage;
    const char *normalFile;
    const char *hoverImage;
    const char *hoverFile;
    const CommandRow *command;  // nullptr for the menu button, which posts its menu
    const char *hoverHandler;   // bound to <Enter>
    const char *normalHandler;  // bound to <Leave>
    // Where it sits: its bar, its grid column there, the grid's -padx (a Tcl
    // list: one or two numbers) and -sticky, and the button's own -pady
    // (nullptr: Tk's default).
    Bar bar;
    ButtonKind kind;
    int column;
    const char *gridPadx;
    const char *sticky;
    const char *pady;
    // What the button does, and its key where it has one, shown when the
    // pointer rests on it.
    const char *tooltip;
};

// The controls of the title bar are the ones an accent theme recolours.
// clang-format off
inline constexpr std::array<ImageButton, 14> imageButtons{{
    {widgets::newButton, "newButtonImage", "res/images/iconsetx20/new.png",
     "newButtonImageAfter", "res/images/iconsetx20/new1.png", &commands::createNewWindow,
     "hoverImageNew", "NormalImageNew", Bar::title, ButtonKind::button, 0, "5", "W", nullptr,
     "New note (Ctrl+N)"},
    {widgets::save, "saveButtonImage", "res/images/iconsetx20/save.png",
     "saveButtonImageAfter", "res/images/iconsetx20/save1.png", &commands::saveNote,
     "hoverImageSave", "NormalImageSave", Bar::title, ButtonKind::button, 1, "5", "W", "4",
     "Save note (Ctrl+S)"},
    {widgets::openlink, "linkButtonImage", "res/images/iconsetx20/open.png",
     "linkButtonImageAfter", "res/images/iconsetx20/open1.png", &formatting::commands::openLink,
     "hoverImageOpen", "NormalImageOpen", Bar::title, ButtonKind::button, 2, "5", "W", "4",
     "Open the selected link (Ctrl+O)"},
    {widgets::menu, "menuButtonImage", "res/images/iconsetx20/menu.png",
     "menuButtonImageAfter", "res/images/iconsetx20/menu1.png", nullptr,
     "hoverImageMenu", "NormalImageMenu", Bar::title, ButtonKind::menubutton, 3, "5", "W", "4",
     "Menu"},
    {widgets::closeButton, "closeButtonImage", "res/images/iconsetx20/close.png",
     "closeButtonImageAfter", "res/images/iconsetx20/close1.png", &commands::windowdestroy,
     "hoverImageClose", "NormalImageClose", Bar::title, ButtonKind::button, 6, "150 20", "E", "4",
     "Close note (Ctrl+Q)"},
    {widgets::bold, "boldButtonImage", "res/images/iconsetx20/bold.png",
     "boldButtonImageAfter", "res/images/iconsetx20/bold1.png", &formatting::commands::bolder,
     "hoverImageBold", "NormalImageBold", Bar::formatting, ButtonKind::button, 1, "5", "W", "4",
     "Bold (Ctrl+B)"},
    {widgets::italic, "italicButtonImage", "res/images/iconsetx20/italic.png",
     "italicButtonImageAfter", "res/images/iconsetx20/italic1.png", &formatting::commands::italicizer,
     "hoverImageItalic", "NormalImageItalic", Bar::formatting, ButtonKind::button, 2, "5", "W", "4",
     "Italic (Ctrl+I)"},
    {widgets::underline, "underButtonImage", "res/images/iconsetx20/underline.png",
     "underButtonImageAfter", "res/images/iconsetx20/underline1.png", &formatting::commands::underliner,
     "hoverImageUnder", "NormalImageUnder", Bar::formatting, ButtonKind::button, 3, "5", "W", "4",
     "Underline (Ctrl+U)"},
    {widgets::strikeThrough, "strikeButtonImage", "res/images/iconsetx20/strikethrough.png",
     "strikeButtonImageAfter", "res/images/iconsetx20/strikethrough1.png", &formatting::commands::strikethrough,
     "hoverImageStrike", "NormalImageStrike", Bar::formatting, ButtonKind::button, 4, "5", "W", "4",
     "Strikethrough (Ctrl+/)"},
    {widgets::bullet, "bulletButtonImage", "res/images/iconsetx20/bullet.png",
     "bulletButtonImageAfter", "res/images/iconsetx20/bullet1.png", &formatting::commands::bulletList,
     "hoverImageBullet", "NormalImageBullet", Bar::formatting, ButtonKind::button, 5, "5", "W", "4",
     "Bulleted list"},
    {widgets::code, "codeButtonImage", "res/images/iconsetx20/code.png",
     "codeButtonImageAfter", "res/images/iconsetx20/code1.png", &formatting::commands::codify,
     "hoverImageCode", "NormalImageCode", Bar::formatting, ButtonKind::button, 6, "5", "W", "4",
     "Code (Ctrl+T)"},
    {widgets::insertl, "insertlButtonImage", "res/images/iconsetx20/link.png",
     "insertlButtonImageAfter", "res/images/iconsetx20/link1.png", &formatting::commands::link,
     "hoverImageLink", "NormalImageLink", Bar::formatting, ButtonKind::button, 7, "5", "W", "4",
     "Link (Ctrl+K)"},
    {widgets::colorText, "colorButtonImage", "res/images/iconsetx20/color.png",
     "colorButtonImageAfter", "res/images/iconsetx20/color1.png", &formatting::commands::setColor,
     "hoverImageTsize", "NormalImageTsize", Bar::formatting, ButtonKind::button, 8, "5", "W", "4",
     "Accent colour"},
    {widgets::photoInsert, "photoButtonImage", "res/images/iconsetx20/photo.png",
     "photoButtonImageAfter", "res/images/iconsetx20/photo1.png", &commands::photoInserter,
     "hoverImagePhoto", "NormalImagePhoto", Bar::formatting, ButtonKind::button, 9, "5", "W", "4",
     "Insert a picture"},
}};
// clang-format on

inline constexpr int titleBarButtonCount = [] {
    int count = 0;
    for (const ImageButton &button : imageButtons) count += button.bar == Bar::title;
    return count;
}();

// A button runs its command; the menu button posts its menu instead.
static_assert(std::all_of(imageButtons.begin(), imageButtons.end(), [](const ImageButton &button) {
    return (button.command == nullptr) == (button.kind == ButtonKind::menubutton);
}));
