// X11: Tk reads the screen's size in millimetres, which X servers mostly
// make up; desktops announce their scale in the X resources instead.

#include "platform/display_scale.hpp"
#include "platform/tcl.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <tk.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace platform {
namespace {

// The root window's RESOURCE_MANAGER property as it is now (Xlib's own copy
// is the one from when the display was opened).
std::string resourceManager(Display *display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &count, &remaining, &data) != Success ||
        !data)
        return {};
    std::unique_ptr<unsigned char, int (*)(void *)> owned(data, XFree);
    return format == 8 ? std::string(reinterpret_cast<char *>(data), count) : std::string();
}

std::optional<double> xftDpi(Display *display)
{
    const std::string resources = resourceManager(display);
    if (resources.empty()) return std::nullopt;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database) return std::nullopt;
    char *type = nullptr;
    XrmValue value{};
    std::optional<double> dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char *end = nullptr;
        const double number = std::strtod(value.addr, &end);
        if (end != value.addr && number >= 24 && number <= 960) dpi = number;
    }
    XrmDestroyDatabase(database);
    return dpi;
}

std::optional<double> gdkScale()
{
    const char *text = std::getenv("GDK_SCALE");
    if (!text || !*text) return std::nullopt;
    char *end = nullptr;
    const long scale = std::strtol(text, &end, 10);
    if (*end != '\0' || scale < 1 || scale > 10) return std::nullopt;
    return 96.0 * static_cast<double>(scale);
}

}  // namespace

std::optional<double> desktopDpi()
{
    Tk_Window main = Tk_MainWindow(tk::interp());
    if (!main) return std::nullopt;
    if (std::optional<double> dpi = xftDpi(Tk_Display(main))) return dpi;
    return gdkScale();
}

}  // namespace platform
