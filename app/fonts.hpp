#pragma once

// Picks the families of the text font and the code font among those
// installed, and stores them in textFontFamily and codeFontFamily.
void chooseFontFamilies();
