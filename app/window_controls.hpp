// The note window's own controls: dragging by the title bar, the buttons'
// hover images, quitting, a new note window, the notes folder and the help
// pages. All of them are Tcl commands; this header holds what they share
// with the rest of the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The question asked before an unbound note with text is closed.
extern const std::string saveQuestion;

// True when the text holds nothing but Unicode white space (or nothing).
// Tcl decides, over the text as Tk returned it.
bool isBlankText(const std::string &text);

// The "file:" address of an absolute path, every byte other than a letter,
// digit, "-._~", "/" or a drive's ":" percent-encoded.
std::string fileAddress(const std::filesystem::path &path);

// What "Help/About" opens, in order: the help page, then the project's home
// page unless that is empty.
std::vector<std::string> helpAddresses(const std::filesystem::path &helpPage, std::string_view homePage);
