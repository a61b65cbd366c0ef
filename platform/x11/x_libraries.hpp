// X libraries that only some note windows need, loaded the first time one
// is needed rather than linked: XRandR (the monitors, asked only when a
// note is given a place), the VidMode extension (asked only to tell
// XWayland from another X server) and libSM with libICE (only when a
// session manager runs). A note window started on a plain X server without
// a session manager maps none of them. The Debian package depends on all
// four (cmake/install.cmake), since no link records them.
#pragma once

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/xf86vmode.h>

#include <string>

namespace platform::x11 {

struct RandrLibrary {
    decltype(&::XRRQueryExtension) XRRQueryExtension;
    decltype(&::XRRGetMonitors) XRRGetMonitors;
    decltype(&::XRRFreeMonitors) XRRFreeMonitors;
};

struct VidModeLibrary {
    decltype(&::XF86VidModeGetMonitor) XF86VidModeGetMonitor;
};

struct SessionLibrary {
    decltype(&::SmcOpenConnection) SmcOpenConnection;
    decltype(&::SmcCloseConnection) SmcCloseConnection;
    decltype(&::SmcSaveYourselfDone) SmcSaveYourselfDone;
    decltype(&::SmcSetProperties) SmcSetProperties;
    decltype(&::SmcGetIceConnection) SmcGetIceConnection;
    decltype(&::IceProcessMessages) IceProcessMessages;
    decltype(&::IceSetIOErrorHandler) IceSetIOErrorHandler;
    decltype(&::IceConnectionNumber) IceConnectionNumber;
};

// Each loads its libraries once, on the first call, and keeps them; null,
// with the loader's message in `why`, when they cannot be loaded (then
// every later call answers the same).
const RandrLibrary *randrLibrary(std::string &why);
const VidModeLibrary *vidModeLibrary(std::string &why);
const SessionLibrary *sessionLibrary(std::string &why);

}  // namespace platform::x11
