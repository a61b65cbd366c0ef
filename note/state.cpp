#include "note/state.hpp"

#include "note/themes.hpp"

const AccentTheme *accentTheme = &startTheme();
std::vector<std::string> accentItems;
std::string textFontFamily = "Segoe UI";
std::string codeFontFamily = "Consolas";

std::optional<std::string> openedFileName;
std::optional<std::string> lastNoteText;
std::optional<platform::FileIdentity> lastFileIdentity;

std::vector<PictureEntry> images;
std::vector<std::string> allImagesGroup;
long imgNumberName = 0;
unsigned long noteChanges = 0;
unsigned long savedNoteChanges = 0;

void bindNote(std::optional<std::string> path, std::optional<std::string> text,
              std::optional<platform::FileIdentity> identity)
{
    openedFileName = std::move(path);
    lastNoteText = std::move(text);
    lastFileIdentity = identity;
}

void resetNoteState()
{
    accentTheme = &startTheme();
    accentItems.clear();
    openedFileName.reset();
    lastNoteText.reset();
    lastFileIdentity.reset();
    images.clear();
    allImagesGroup.clear();
    imgNumberName = 0;
    noteChanges = savedNoteChanges = 0;
}
