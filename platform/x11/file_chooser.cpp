// Linux: the desktop portal's file chooser. The portal module
// (platform/modules/portal/) is loaded at the first dialog; here the
// toolkit's event loop runs on while the dialog is up, as it does inside
// the toolkit's own dialogs, so that the stacking and autosave ticks go on.

#include "platform/file_chooser.hpp"
#include "platform/loaded_library.hpp"
#include "platform/modules/portal/file_chooser.hpp"
#include "platform/tcl.hpp"

#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace platform {
namespace {

constexpr const char *moduleName = "libscrivlet-portal.so";
// A portal that takes the call but does not answer it within this time is
// given up on (the dialog itself may stay up as long as the user likes).
constexpr int replyDeadlineMilliseconds = 25000;

struct PortalModule {
    ScrivletPortalStart start = nullptr;
    ScrivletPortalPoll poll = nullptr;
    ScrivletPortalForget forget = nullptr;
};

// Null when the module cannot be loaded; that is reported once.
const PortalModule *portalModule()
{
    static bool tried = false;
    static PortalModule module;
    if (tried) return module.start ? &module : nullptr;
    tried = true;
    std::string errors;
    if (loadModule(
            moduleName,
            [](const LoadedLibrary &library) {
                return library.find("scrivletPortalStart", module.start) &&
                       library.find("scrivletPortalPoll", module.poll) &&
                       library.find("scrivletPortalForget", module.forget);
            },
            errors))
        return &module;
    module = PortalModule();
    tk::reportError("cannot load the desktop's file chooser, using the toolkit's: " + errors);
    return nullptr;
}

// The portal names a parent window "x11:" and its id in hex: the window
// the window manager manages, which for a toolkit top-level is its wrapper.
std::string portalParent(const std::string &path)
{
    if (path.empty()) return "";
    const std::string frame = tk::call({"wm", "frame", path}).str();
    char *end = nullptr;
    const unsigned long id = std::strtoul(frame.c_str(), &end, 16);
    if (id == 0 || *end != '\0') return "";
    char text[32];
    std::snprintf(text, sizeof text, "x11:%lx", id);
    return text;
}

std::string takeText(char *text)
{
    std::unique_ptr<char, void (*)(void *)> owned(text, std::free);
    return text ? std::string(text) : std::string();
}

// The descriptor turning readable is all it takes: Tcl_DoOneEvent returns,
// and the poll that follows drains it.
void onWakeup(ClientData, int) {}
void onDeadline(ClientData passed) { *static_cast<bool *>(passed) = true; }

}  // namespace

std::optional<std::string> chooseFileOnDesktop(const FileChooserRequest &request)
{
    const PortalModule *module = portalModule();
    if (!module) return std::nullopt;

    // The module keeps pointers only for the length of the start call.
    std::vector<std::vector<const char *>> patterns, mimeTypes;
    std::vector<ScrivletPortalType> types;
    for (const FileChooserType &type : request.types) {
        auto &typePatterns = patterns.emplace_back();
        for (const std::string &pattern : type.patterns) typePatterns.push_back(pattern.c_str());
        auto &typeMimeTypes = mimeTypes.emplace_back();
        for (const std::string &mimeType : type.mimeTypes) typeMimeTypes.push_back(mimeType.c_str());
        types.push_back({type.label.c_str(), typePatterns.data(), typePatterns.size(), typeMimeTypes.data(),
                         typeMimeTypes.size()});
    }
    const std::string parent = portalParent(request.parentWindow);
    const std::string folder = request.folder.string();
    const ScrivletPortalRequest call{request.save, parent.c_str(), request.title.c_str(), folder.c_str(),
                                     types.data(), types.size()};
    int wakeup = -1;
    char *message = nullptr;
    const int started = module->start(&call, &wakeup, &message);
    const std::string startFailure = takeText(message);
    if (started == scrivletPortalAbsent) return std::nullopt;
    if (started != scrivletPortalWaitingForReply) {
        tk::reportError("the desktop's file chooser failed, using the toolkit's: " + startFailure);
        return std::nullopt;
    }

    bool deadlinePassed = false;
    Tcl_CreateFileHandler(wakeup, TCL_READABLE, onWakeup, nullptr);
    Tcl_TimerToken deadline = Tcl_CreateTimerHandler(replyDeadlineMilliseconds, onDeadline, &deadlinePassed);
    int state = scrivletPortalWaitingForReply;
    std::string result;
    for (;;) {
        char *text = nullptr;
        state = module->poll(&text);
        result = takeText(text);
        if (state >= scrivletPortalChosen) break;
        if (state == scrivletPortalWaitingForReply && deadlinePassed) {
            state = scrivletPortalFailed;
            result = "the desktop portal did not answer";
            break;
        }
        // The window was closed while the dialog was up: nothing is left to
        // choose a file for.
        if (Tk_GetNumMainWindows() == 0) {
            state = scrivletPortalCancelled;
            break;
        }
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
    }
    Tcl_DeleteTimerHandler(deadline);
    Tcl_DeleteFileHandler(wakeup);
    module->forget();

    switch (state) {
    case scrivletPortalChosen: return result;
    case scrivletPortalCancelled: return std::string();
    case scrivletPortalAbsent: return std::nullopt;
    default:
        tk::reportError("the desktop's file chooser failed, using the toolkit's: " + result);
        return std::nullopt;
    }
}

}  // namespace platform
