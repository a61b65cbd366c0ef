#include "note/state.hpp"

bool yellowTheme = true;
bool pinkTheme = false;
bool greenTheme = false;
bool blueTheme = false;
std::vector<std::string> accentItems;
std::string textFontFamily = "Segoe UI";
std::string codeFontFamily = "Consolas";

std::optional<std::string> openedFileName;
bool saved = false;

std::vector<PictureEntry> images;
std::vector<std::string> allImagesGroup;
long imgNumberName = 0;
std::vector<PictureEntry> deletedImages;

void resetNoteState()
{
    yellowTheme = true;
    pinkTheme = greenTheme = blueTheme = false;
    accentItems.clear();
    openedFileName.reset();
    saved = false;
    images.clear();
    allImagesGroup.clear();
    imgNumberName = 0;
    deletedImages.clear();
}
