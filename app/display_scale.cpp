#include "app/display_scale.hpp"

#include "platform/display_scale.hpp"

#include <cmath>

namespace {

constexpr double unscaledDpi = 96.0;
constexpr double pointsPerInch = 72.0;
// From this factor on, the images drawn at twice the size are the closer fit.
constexpr double doubleSizeImagesFrom = 1.5;

struct ImageAtDoubleSize {
    const char *normal;
    const char *doubleSize;
};
constexpr ImageAtDoubleSize doubleSizeImages[] = {
    {"/iconsetx20/", "/iconsetx40/"},
    {"/icons/iconx32.png", "/icons/iconx64.png"},
};

// The desktop's scale, settled once at start-up before any window is built.
// Program-wide on purpose: it belongs to the display, like the font
// families, and every window of the process uses the same.
double factor = 1.0;

}  // namespace

void applyDesktopScale()
{
    factor = 1.0;
    const std::optional<double> dpi = platform::desktopDpi();
    if (!dpi) return;
    factor = *dpi / unscaledDpi;
    tk::call({"tk", "scaling", *dpi / pointsPerInch});
}

int scaledPixels(int pixels) { return static_cast<int>(std::lround(pixels * factor)); }

tk::Obj scaledPixelList(const char *pixels)
{
    std::vector<tk::Obj> scaled;
    for (const tk::Obj &size : tk::Obj(pixels).elements()) scaled.emplace_back(scaledPixels(size.toInt()));
    return scaled.size() == 1 ? scaled.front() : tk::Obj::list(scaled);
}

std::string scaledImageFile(const std::string &file)
{
    if (factor < doubleSizeImagesFrom) return file;
    for (const ImageAtDoubleSize &image : doubleSizeImages)
        if (const size_t at = file.find(image.normal); at != std::string::npos)
            return file.substr(0, at) + image.doubleSize + file.substr(at + std::string_view(image.normal).size());
    return file;
}
