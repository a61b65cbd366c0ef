// Writing a note file: the four sections of a note document.
#include "storage/note_format.hpp"

#include <string>

std::string writeNoteText(const NoteDocument &note)
{
    std::string text = "<content>\n";
    text += note.text;
    text += "\n</content>\n\n";
    text += "<style>\n";
    text += formatStyleRuns(note.runs);
    text += "\n</style>\n\n";
    text += "<images>\n";
    text += formatPictureList(note.pictures);
    text += "\n</images>\n\n";
    text += "<colortheme>\n";
    text += note.themeLine;
    text += "\n</colortheme>";
    return text;
}
