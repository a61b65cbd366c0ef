// A Wayland client of its own that keeps the compositor's list of toplevel
// windows (zwlr_foreign_toplevel_manager_v1, the list that wlroots
// compositors give their task bars): every window's title and whether it
// is active and maximised, native and XWayland windows alike. The note is
// an X client, which sees none of the native windows; this tells it which
// window the user works in. A module of its own (loaded only in a Wayland
// session), so that a note on an X desktop never loads libwayland-client.
//
// Nothing here blocks once connected: the program's event loop watches the
// connection's descriptor and calls scrivletToplevelsDispatch when it is
// readable.
#include "platform/modules/wayland/toplevels.hpp"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Toplevel {
    zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
    // What the compositor has sent since its last "done", and what holds.
    std::string pendingTitle, title;
    bool pendingActive = false, active = false;
    bool pendingMaximised = false, maximised = false;
};

struct Session {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels;
    bool changed = false;
};
Session session;

char *copyOf(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// ---- one toplevel ---------------------------------------------------------

void onTitle(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title)
{
    static_cast<Toplevel *>(data)->pendingTitle = title ? title : "";
}
void onAppId(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
void onOutputEnter(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void onOutputLeave(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void onState(void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *states)
{
    auto *toplevel = static_cast<Toplevel *>(data);
    toplevel->pendingActive = toplevel->pendingMaximised = false;
    const auto *state = static_cast<const uint32_t *>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) toplevel->pendingActive = true;
        if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) toplevel->pendingMaximised = true;
    }
}
void onDone(void *data, zwlr_foreign_toplevel_handle_v1 *)
{
    auto *toplevel = static_cast<Toplevel *>(data);
    const bool wasActive = toplevel->active;
    const bool differs = toplevel->title != toplevel->pendingTitle || toplevel->maximised != toplevel->pendingMaximised;
    toplevel->title = toplevel->pendingTitle;
    toplevel->active = toplevel->pendingActive;
    toplevel->maximised = toplevel->pendingMaximised;
    if (wasActive != toplevel->active || (toplevel->active && differs)) session.changed = true;
}
void onClosed(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
{
    auto *toplevel = static_cast<Toplevel *>(data);
    if (toplevel->active) session.changed = true;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    std::erase_if(session.toplevels, [&](const std::unique_ptr<Toplevel> &t) { return t.get() == toplevel; });
}

const zwlr_foreign_toplevel_handle_v1_listener toplevelListener = {
    onTitle, onAppId, onOutputEnter, onOutputLeave, onState, onDone, onClosed,
};

// ---- the list -------------------------------------------------------------

void onToplevel(void *, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
{
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevelListener, toplevel.get());
    session.toplevels.push_back(std::move(toplevel));
}
void onFinished(void *, zwlr_foreign_toplevel_manager_v1 *manager)
{
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    session.manager = nullptr;
}
const zwlr_foreign_toplevel_manager_v1_listener managerListener = {onToplevel, onFinished};

void onGlobal(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (session.manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) return;
    // Version 1 has all this module reads.
    session.manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
    zwlr_foreign_toplevel_manager_v1_add_listener(session.manager, &managerListener, nullptr);
}
void onGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

std::string connectionError()
{
    const int code = session.display ? wl_display_get_error(session.display) : errno;
    return std::string("the Wayland connection broke: ") + std::strerror(code ? code : EPIPE);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void scrivletToplevelsDisconnect()
{
    if (!session.display) return;
    for (const auto &toplevel : session.toplevels) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    if (session.manager) zwlr_foreign_toplevel_manager_v1_destroy(session.manager);
    if (session.registry) wl_registry_destroy(session.registry);
    wl_display_disconnect(session.display);
    session = Session();
}

__attribute__((visibility("default"))) int scrivletToplevelsConnect(char **error)
{
    scrivletToplevelsDisconnect();
    session.display = wl_display_connect(nullptr);
    if (!session.display) {
        *error = copyOf(std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno));
        return -1;
    }
    session.registry = wl_display_get_registry(session.display);
    wl_registry_add_listener(session.registry, &registryListener, nullptr);
    // The globals, then the toplevels, then their first details.
    for (int round = 0; round < 3; ++round) {
        if (wl_display_roundtrip(session.display) < 0) {
            *error = copyOf(connectionError());
            scrivletToplevelsDisconnect();
            return -1;
        }
        if (round == 0 && !session.manager) {
            scrivletToplevelsDisconnect();
            return -2;
        }
    }
    session.changed = false;
    return wl_display_get_fd(session.display);
}

__attribute__((visibility("default"))) int scrivletToplevelsDispatch(char **error)
{
    if (!session.display) {
        *error = copyOf("not connected to the Wayland compositor");
        return -1;
    }
    while (wl_display_prepare_read(session.display) != 0) wl_display_dispatch_pending(session.display);
    // The descriptor is readable: reading does not block.
    if (wl_display_read_events(session.display) < 0 || wl_display_dispatch_pending(session.display) < 0 ||
        (wl_display_flush(session.display) < 0 && errno != EAGAIN)) {
        *error = copyOf(connectionError());
        return -1;
    }
    const bool changed = session.changed;
    session.changed = false;
    return changed ? 1 : 0;
}

__attribute__((visibility("default"))) int scrivletToplevelsActive(char **title, int *maximised)
{
    // The one most recently listed, should a compositor mark two.
    for (auto at = session.toplevels.rbegin(); at != session.toplevels.rend(); ++at) {
        if (!(*at)->active) continue;
        *title = copyOf((*at)->title);
        *maximised = (*at)->maximised ? 1 : 0;
        return scrivletWindowActive;
    }
    return scrivletNoWindowActive;
}
}
