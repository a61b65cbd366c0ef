// The fourteen image buttons: their widgets, images, commands and hover
// handlers, in the order the images are loaded.
#pragma once

#include <array>

struct ImageButton {
    const char *path;
    const char *normalImage;
    const char *normalFile;
    const char *hoverImage;
    const char *hoverFile;
    const char *command;        // nullptr for the menu button, which posts its menu
    const char *hoverHandler;   // bound to <Enter>
    const char *normalHandler;  // bound to <Leave>
};

inline constexpr int titleBarButtonCount = 5;  // the first five sit in the title bar

inline constexpr std::array<ImageButton, 14> imageButtons{{
    {".window.titleBar.new", "newButtonImage", "res/images/iconsetx20/new.png",
     "newButtonImageAfter", "res/images/iconsetx20/new1.png", "createNewWindow",
     "hoverImageNew", "NormalImageNew"},
    {".window.titleBar.save", "saveButtonImage", "res/images/iconsetx20/save.png",
     "saveButtonImageAfter", "res/images/iconsetx20/save1.png", "saveNote",
     "hoverImageSave", "NormalImageSave"},
    {".window.titleBar.openlink", "linkButtonImage", "res/images/iconsetx20/open.png",
     "linkButtonImageAfter", "res/images/iconsetx20/open1.png", "openLink",
     "hoverImageOpen", "NormalImageOpen"},
    {".window.titleBar.menu", "menuButtonImage", "res/images/iconsetx20/menu.png",
     "menuButtonImageAfter", "res/images/iconsetx20/menu1.png", nullptr,
     "hoverImageMenu", "NormalImageMenu"},
    {".window.titleBar.close_button", "closeButtonImage", "res/images/iconsetx20/close.png",
     "closeButtonImageAfter", "res/images/iconsetx20/close1.png", "windowdestroy",
     "hoverImageClose", "NormalImageClose"},
    {".window.bottom_bar.bold", "boldButtonImage", "res/images/iconsetx20/bold.png",
     "boldButtonImageAfter", "res/images/iconsetx20/bold1.png", "bolder",
     "hoverImageBold", "NormalImageBold"},
    {".window.bottom_bar.italic", "italicButtonImage", "res/images/iconsetx20/italic.png",
     "italicButtonImageAfter", "res/images/iconsetx20/italic1.png", "italicizer",
     "hoverImageItalic", "NormalImageItalic"},
    {".window.bottom_bar.underline", "underButtonImage", "res/images/iconsetx20/underline.png",
     "underButtonImageAfter", "res/images/iconsetx20/underline1.png", "underliner",
     "hoverImageUnder", "NormalImageUnder"},
    {".window.bottom_bar.strikeThrough", "strikeButtonImage",
     "res/images/iconsetx20/strikethrough.png", "strikeButtonImageAfter",
     "res/images/iconsetx20/strikethrough1.png", "strikethrough", "hoverImageStrike",
     "NormalImageStrike"},
    {".window.bottom_bar.bullet", "bulletButtonImage", "res/images/iconsetx20/bullet.png",
     "bulletButtonImageAfter", "res/images/iconsetx20/bullet1.png", "bulletList",
     "hoverImageBullet", "NormalImageBullet"},
    {".window.bottom_bar.code", "codeButtonImage", "res/images/iconsetx20/code.png",
     "codeButtonImageAfter", "res/images/iconsetx20/code1.png", "codify",
     "hoverImageCode", "NormalImageCode"},
    {".window.bottom_bar.insertl", "insertlButtonImage", "res/images/iconsetx20/link.png",
     "insertlButtonImageAfter", "res/images/iconsetx20/link1.png", "link",
     "hoverImageLink", "NormalImageLink"},
    {".window.bottom_bar.colorText", "colorButtonImage", "res/images/iconsetx20/color.png",
     "colorButtonImageAfter", "res/images/iconsetx20/color1.png", "setColor",
     "hoverImageTsize", "NormalImageTsize"},
    {".window.bottom_bar.photoInsert", "photoButtonImage", "res/images/iconsetx20/photo.png",
     "photoButtonImageAfter", "res/images/iconsetx20/photo1.png", "photoInserter",
     "hoverImagePhoto", "NormalImagePhoto"},
}};
