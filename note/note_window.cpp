/*
 * Tracks the autosave tick by its `after` id and guards the note's file binding. The id stays set
 * after a tick has run, so arming asks Tcl whether it is still due instead of testing for an empty
 * string.
 */
#include "note/note_window.hpp"

#include "platform/tcl.hpp"

#include <stdexcept>

AutosaveTimer::~AutosaveTimer()
{
    // A window that goes with its interpreter leaves no tick to cancel.
    if (!tk::applicationAlive()) return;
    // An exception leaving a destructor would end the program.
    try {
        cancel();
    } catch (const std::exception &) {
    }
}

bool AutosaveTimer::pending() const
{
    if (after_.empty()) return false;
    try {
        // `after info` raises a Tcl error for an id that is no longer pending.
        tk::call({"after", "info", after_});
        return true;
    } catch (const tk::TclError &) {
        return false;  // it has run, or someone cancelled it
    }
}

void AutosaveTimer::arm(int milliseconds, const char *command)
{
    if (pending()) return;
    after_ = tk::call({"after", milliseconds, command}).str();
}

void AutosaveTimer::cancel()
{
    if (after_.empty()) return;
    // Clearing the id before the call leaves the timer unarmed even when the cancel throws.
    const std::string after = std::move(after_);
    after_.clear();
    tk::call({"after", "cancel", after});
}

std::optional<std::string> NoteWindow::path() const
{
    if (!binding_) return std::nullopt;
    return binding_->path;
}

void NoteWindow::remember(std::string text, std::optional<platform::FileIdentity> identity)
{
    if (!binding_) throw std::logic_error("cannot remember a save of a note that is bound to no file");
    binding_->lastText = std::move(text);
    binding_->identity = identity;
}
