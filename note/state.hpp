// The note window's process-global state, in one place. Each name is
// defined once, in note/state.cpp; everything else reads and writes it
// through this header.
#pragma once

#include "note/picture_entry.hpp"
#include "platform/atomic_file.hpp"

#include <optional>
#include <string>
#include <vector>

// ---- the active accent theme, one row of the theme table; yellow at start-up
struct AccentTheme;
extern const AccentTheme *accentTheme;

// The title-bar controls that an accent theme recolours, in order: new,
// save, openlink, menu, close_button. Filled while the title bar is built.
extern std::vector<std::string> accentItems;

// Font families chosen at start-up: the text area's and the code font's.
extern std::string textFontFamily;
extern std::string codeFontFamily;

// ---- the current note -----------------------------------------------------

// The note file the window is bound to; nullopt while unbound. The
// autosave tick saves only a bound note.
extern std::optional<std::string> openedFileName;
// What the last open or save of the bound file left: the text the note
// writer gave for the note then, and the identity the file had. No save
// writes over a file whose identity is no longer this one. Set together
// with `openedFileName` (bindNote), never apart.
extern std::optional<std::string> lastNoteText;
extern std::optional<platform::FileIdentity> lastFileIdentity;

// Binds the window to `path`, remembering what the file holds now, in
// one step; nullopt unbinds it.
void bindNote(std::optional<std::string> path, std::optional<std::string> text,
              std::optional<platform::FileIdentity> identity);

// Counts the commands that changed the note other than by typing
// (formatting, pictures, themes); typing sets the text area's modified
// flag instead. A save remembers the count it wrote.
extern unsigned long noteChanges;
extern unsigned long savedNoteChanges;
inline void noteChanged() { ++noteChanges; }

// ---- pictures -------------------------------------------------------------


extern std::vector<PictureEntry> images;
// Names of the photo images kept loaded while the text area shows them.
extern std::vector<std::string> allImagesGroup;
extern long imgNumberName;

// Puts every name above back to its start-up value (the font families
// stay as chosen).
void resetNoteState();
