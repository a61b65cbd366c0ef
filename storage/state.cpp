/*
 * Holds the storage globals and one function that puts the six back to their start values
 * together, between notes.
 */
#include "storage/state.hpp"

std::optional<std::string> openedFileName;
bool saved = false;
std::vector<PictureEntry> images;
std::vector<std::string> allImagesGroup;
long imgNumberName = 0;
std::vector<PictureEntry> deletedImages;

void resetStorageState()
{
    openedFileName.reset();
    saved = false;
    images.clear();
    allImagesGroup.clear();
    imgNumberName = 0;
    deletedImages.clear();
}
