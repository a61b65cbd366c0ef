// Path names of the note window's widgets: the one list of them.
#pragma once

namespace widgets {
// Tk reads each dot as a step down the widget tree, so a parent must be created before its
// children, and renaming one widget means changing every path below it.
inline constexpr const char *root = ".";
inline constexpr const char *window = ".window";

inline constexpr const char *titleBar = ".window.titleBar";
// `new` is a C++ keyword, so the constant has a longer name than the widget.
inline constexpr const char *newButton = ".window.titleBar.new";
inline constexpr const char *save = ".window.titleBar.save";
inline constexpr const char *openlink = ".window.titleBar.openlink";
inline constexpr const char *menu = ".window.titleBar.menu";
// A child of the menu control, and parent of advancedMenu: destroying either one takes the menus
// below it along.
inline constexpr const char *mainMenu = ".window.titleBar.menu.mainMenu";
inline constexpr const char *advancedMenu = ".window.titleBar.menu.mainMenu.advancedMenu";
inline constexpr const char *closeButton = ".window.titleBar.close_button";

inline constexpr const char *notesFrame = ".window.notesFrame";
inline constexpr const char *notes = ".window.notesFrame.notes";
// A sibling of the notes widget, not its child, so it survives when only that one is destroyed.
inline constexpr const char *scrollIndicator = ".window.notesFrame.scrollIndicator";

inline constexpr const char *bottomBar = ".window.bottom_bar";
inline constexpr const char *bold = ".window.bottom_bar.bold";
inline constexpr const char *italic = ".window.bottom_bar.italic";
inline constexpr const char *underline = ".window.bottom_bar.underline";
inline constexpr const char *strikeThrough = ".window.bottom_bar.strikeThrough";
inline constexpr const char *bullet = ".window.bottom_bar.bullet";
inline constexpr const char *code = ".window.bottom_bar.code";
inline constexpr const char *insertl = ".window.bottom_bar.insertl";
inline constexpr const char *colorText = ".window.bottom_bar.colorText";
inline constexpr const char *photoInsert = ".window.bottom_bar.photoInsert";
}  // namespace widgets
