// The selection of the text area, as the formatting commands read and
// change it. Every position comes from Tk.
#pragma once

#include <string>
#include <vector>

namespace formatting {

// True when some text of the note is selected.
bool hasSelection();

// Writes the one console line that says `command` found nothing selected.
// Formatting keys stop there: Tk's own bindings for Ctrl+K, Ctrl+O, Ctrl+T
// and Ctrl+I would otherwise edit the note.
void reportNothingSelected(const char *command);

// Tag names on the first selected character; only it decides what a
// formatting command does.
std::vector<std::string> tagsAtSelectionStart();
bool selectionStartCarries(const std::string &tag);

// The selected characters (pictures give nothing).
std::string selectedText();

// Adds or removes `tag` over the whole selection.
void addTagToSelection(const std::string &tag);
void removeTagFromSelection(const std::string &tag);

}  // namespace formatting
