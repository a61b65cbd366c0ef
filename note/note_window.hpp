// The note window: the one owner of everything that belongs to the note a
// window shows. Start-up makes one for the Tk main window, and it lives as
// long as that window's interpreter; the Tcl commands of the window reach it
// through their client data, and whatever they call gets it passed on.
//
// It holds the note's binding to its file, the autosave tick, the pictures,
// the change counters and the accent theme. The pieces that only one
// feature of the window uses (the find window, the tooltips, the resting
// cursor, ...) keep their state in that feature's own object, also owned
// here.
#pragma once

#include "note/picture_entry.hpp"
#include "note/themes.hpp"
#include "platform/atomic_file.hpp"

#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The note file a window is bound to, with what the last open or save of it
// left: the text the note writer gave for the note then, and the identity
// the file had. No save writes over a file whose identity is no longer
// this one. The three are set together, never apart.
struct Binding {
    std::string path;
    std::string lastText;
    std::optional<platform::FileIdentity> identity;
};

// The autosave tick of a window that has started its timers: at most one
// pending `after`, armed by a change, cancelled when this goes. A window
// without one has no tick, and no timer can be left behind.
class AutosaveTimer {
public:
    AutosaveTimer() = default;
    AutosaveTimer(const AutosaveTimer &) = delete;
    AutosaveTimer &operator=(const AutosaveTimer &) = delete;
    ~AutosaveTimer();

    // Whether a tick is due: armed, and neither run nor cancelled since.
    bool pending() const;
    // Arms the tick to run `command` in `milliseconds`, unless one is due.
    void arm(int milliseconds, const char *command);
    void cancel();

private:
    std::string after_;  // the pending tick's `after` id; empty when none is armed
};

// The note's pictures.
struct NotePictures {
    std::vector<PictureEntry> entries;
    // Names of the photo images kept loaded while the text area shows them.
    std::vector<std::string> photos;
    // The number the last inserted picture took.
    long lastNumber = 0;
};

class NoteWindow {
public:
    NoteWindow() = default;
    NoteWindow(const NoteWindow &) = delete;
    NoteWindow &operator=(const NoteWindow &) = delete;

    // ---- the note and its file
    const std::optional<Binding> &binding() const { return binding_; }
    bool bound() const { return binding_.has_value(); }
    // The bound file's path; nullopt while unbound.
    std::optional<std::string> path() const;
    // Binds the window to a file, with what the file holds now, in one step.
    void bind(Binding binding) { binding_ = std::move(binding); }
    void unbind() { binding_.reset(); }
    // What a save of the bound file left; throws std::logic_error when unbound.
    void remember(std::string text, std::optional<platform::FileIdentity> identity);

    // Counts the commands that changed the note other than by typing
    // (formatting, pictures, themes); typing sets the text area's modified
    // flag instead. A save remembers the count it wrote.
    void noteChanged() { ++changes_; }
    bool changedSinceSaved() const { return changes_ != savedChanges_; }
    void markSaved() { savedChanges_ = changes_; }

    // The autosave tick; nullopt until the window starts its timers.
    std::optional<AutosaveTimer> autosave;

    NotePictures pictures;

    // ---- the accent theme, one row of the theme table; yellow at start-up
    const AccentTheme &theme() const { return *theme_; }
    void setTheme(const AccentTheme &theme) { theme_ = &theme; }
    // The title-bar controls that an accent theme recolours, in order: new,
    // save, openlink, menu, close_button. Filled while the title bar is built.
    std::vector<std::string> accentItems;

    // The state of one feature of the window (the find window, the
    // tooltips...), made on first use and kept as long as the window.
    template <typename Part>
    Part &part()
    {
        std::shared_ptr<void> &slot = parts_[std::type_index(typeid(Part))];
        if (!slot) slot = std::make_shared<Part>();
        return *static_cast<Part *>(slot.get());
    }

private:
    std::optional<Binding> binding_;
    unsigned long changes_ = 0;
    unsigned long savedChanges_ = 0;
    const AccentTheme *theme_ = &startTheme();
    std::unordered_map<std::type_index, std::shared_ptr<void>> parts_;
};
