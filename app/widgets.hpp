// Path names of the note window's widgets.
#pragma once

namespace widgets {
// Destroying this takes every widget below it along, which is how leave() quits.
inline constexpr const char *root = ".";
inline constexpr const char *window = ".window";
// Tk reads a widget's parent from its path, so a change here must be repeated in the paths that
// begin with it.
inline constexpr const char *titleBar = ".window.titleBar";
inline constexpr const char *newButton = ".window.titleBar.new";
inline constexpr const char *save = ".window.titleBar.save";
inline constexpr const char *openlink = ".window.titleBar.openlink";
inline constexpr const char *menu = ".window.titleBar.menu";
inline constexpr const char *mainMenu = ".window.titleBar.menu.mainMenu";
inline constexpr const char *advancedMenu = ".window.titleBar.menu.mainMenu.advancedMenu";
inline constexpr const char *closeButton = ".window.titleBar.close_button";
inline constexpr const char *notesFrame = ".window.notesFrame";
// Once installHistory has run, this names the history's command, so edits called through it pass
// the undo history before the text area.
inline constexpr const char *notes = ".window.notesFrame.notes";
inline constexpr const char *bottomBar = ".window.bottom_bar";
}  // namespace widgets
