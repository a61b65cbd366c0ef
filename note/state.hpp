// The note window's process-global state, in one place: one NoteState value
// holds everything that belongs to the note the window shows, and start-up
// puts it back to its start in one assignment. The names the program has
// always used for its parts (`openedFileName`, `images`, `allImagesGroup`,
// `imgNumberName`, ...) stay as they are: each is that member of the one
// value, defined once here.
#pragma once

#include "note/picture_entry.hpp"
#include "note/themes.hpp"
#include "platform/atomic_file.hpp"

#include <optional>
#include <string>
#include <vector>

struct NoteState {
    // ---- the active accent theme, one row of the theme table; yellow at start-up
    const AccentTheme *accentTheme = &startTheme();
    // The title-bar controls that an accent theme recolours, in order: new,
    // save, openlink, menu, close_button. Filled while the title bar is built.
    std::vector<std::string> accentItems;

    // ---- the note and its file
    // The note file the window is bound to; nullopt while unbound. The
    // autosave tick saves only a bound note.
    std::optional<std::string> openedFileName;
    // What the last open or save of the bound file left: the text the note
    // writer gave for the note then, and the identity the file had. No save
    // writes over a file whose identity is no longer this one. Set together
    // with `openedFileName` (bindNote), never apart.
    std::optional<std::string> lastNoteText;
    std::optional<platform::FileIdentity> lastFileIdentity;
    // Counts the commands that changed the note other than by typing
    // (formatting, pictures, themes); typing sets the text area's modified
    // flag instead. A save remembers the count it wrote.
    unsigned long noteChanges = 0;
    unsigned long savedNoteChanges = 0;
    // The autosave tick comes only while a change waits to be saved.
    bool autosaveOn = false;    // the window has started its timers
    std::string autosaveTimer;  // the pending tick's `after` id; empty when none is armed

    // ---- pictures
    std::vector<PictureEntry> images;
    // Names of the photo images kept loaded while the text area shows them.
    std::vector<std::string> allImagesGroup;
    long imgNumberName = 0;
};

extern NoteState noteState;

inline const AccentTheme *&accentTheme = noteState.accentTheme;
inline std::vector<std::string> &accentItems = noteState.accentItems;
inline std::optional<std::string> &openedFileName = noteState.openedFileName;
inline std::optional<std::string> &lastNoteText = noteState.lastNoteText;
inline std::optional<platform::FileIdentity> &lastFileIdentity = noteState.lastFileIdentity;
inline unsigned long &noteChanges = noteState.noteChanges;
inline unsigned long &savedNoteChanges = noteState.savedNoteChanges;
inline std::vector<PictureEntry> &images = noteState.images;
inline std::vector<std::string> &allImagesGroup = noteState.allImagesGroup;
inline long &imgNumberName = noteState.imgNumberName;

// Font families chosen at start-up: the text area's and the code font's.
// They belong to the program, not to a note, and stay as chosen.
extern std::string textFontFamily;
extern std::string codeFontFamily;

// Binds the window to `path`, remembering what the file holds now, in
// one step; nullopt unbinds it.
void bindNote(std::optional<std::string> path, std::optional<std::string> text,
              std::optional<platform::FileIdentity> identity);

inline void noteChanged() { ++noteState.noteChanges; }

// Puts the note's state back to its start-up value.
void resetNoteState();
