// The titles of the note window and of the dialogs it shows. The dialogs
// use them, and the stacking policy knows its own windows by them.
#pragma once

inline constexpr const char *noteWindowTitle = "Scrivlet";
inline constexpr const char *openDialogTitle = "Choose a note:";
inline constexpr const char *saveDialogTitle = "Save your note:";
inline constexpr const char *pictureDialogTitle = "Choose an Image:";
inline constexpr const char *findWindowTitle = "Find a note";
// The information and failure messages, and the questions before a note
// is left (quitting, opening another).
inline constexpr const char *messageTitle = " ";
inline constexpr const char *questionTitle = "Confirmation";
