// Windows: a device-independent bitmap (the clipboard's CF_DIB) as PNG,
// through the Windows Imaging Component. Only platform/win32/ includes this.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The bitmap `dib` (a BITMAPINFOHEADER or a later form, its colour table
// and its pixels) as PNG bytes, at its own size. Throws std::runtime_error
// saying what is wrong with it, or that it is too large (as a picture file
// is: platform/image.hpp).
std::string bitmapAsPng(std::string_view dib);

}  // namespace platform::win32
