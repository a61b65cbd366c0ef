/*
 * Holds the one NoteState value and replaces its file fields, or all of it, in one step.
 */
#include "note/state.hpp"

NoteState noteState;
std::string textFontFamily = "Segoe UI";
std::string codeFontFamily = "Consolas";

void bindNote(std::optional<std::string> path, std::optional<std::string> text,
              std::optional<platform::FileIdentity> identity)
{
    noteState.openedFileName = std::move(path);
    noteState.lastNoteText = std::move(text);
    noteState.lastFileIdentity = identity;
}

// Assigning into the same object keeps the header's references to its members valid.
void resetNoteState() { noteState = NoteState{}; }
