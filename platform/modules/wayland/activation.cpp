// Activating windows through the compositor's list of toplevels
// (zwlr_foreign_toplevel_manager_v1): wlroots compositors (sway among them)
// take an X client's activation request only as a wish for attention, but
// focus and raise a window that a task bar activates. A connection of its
// own for each call, apart from the one that follows the active window.
#include "platform/modules/wayland/toplevels.hpp"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens a private Wayland connection, gathers the compositor's toplevels by title, waits up to a
// deadline for the requested titles to appear, and asks for those found to be activated. Control
// stays in scrivletToplevelsActivate. Its roundtrips and its poll loop dispatch events, and the
// callbacks fill the Connection and its Listed entries through the data pointers given with the
// listeners. The registry must be answered before the manager and seat exist, and the manager
// before any title is known. On every return, the Connection's destructor takes the connection
// down.
struct Listed {
    zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
    std::string pendingTitle, title;
    bool closed = false;
};

struct Connection {
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    zwlr_foreign_toplevel_manager_v1 *manager = nullptr;
    wl_seat *seat = nullptr;
    // Held by pointer because each entry's address is its listener's data, which must stay put
    // when the vector grows.
    std::vector<std::unique_ptr<Listed>> toplevels;

    // Handles go first, skipping closed ones that onClosed has already destroyed. The manager
    // outlives the roundtrip so that events sent before the compositor handled the stop still find
    // their proxy.
    ~Connection()
    {
        if (!display) return;
        for (const auto &toplevel : toplevels)
            if (!toplevel->closed) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        if (manager) zwlr_foreign_toplevel_manager_v1_stop(manager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        wl_display_roundtrip(display);
        if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
        wl_display_disconnect(display);
    }
};

// Allocated with malloc because the text leaves through the C interface; null when memory runs
// out.
char *copyOf(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void onTitle(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title)
{
    static_cast<Listed *>(data)->pendingTitle = title ? title : "";
}
void onAppId(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
void onOutputEnter(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void onOutputLeave(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void onState(void *, zwlr_foreign_toplevel_handle_v1 *, wl_array *) {}
// A title counts only from here on, so listedAs never matches a half-delivered update. A done
// without a new title keeps the old one, since pendingTitle is not cleared.
void onDone(void *data, zwlr_foreign_toplevel_handle_v1 *)
{
    auto *toplevel = static_cast<Listed *>(data);
    toplevel->title = toplevel->pendingTitle;
}
// The entry stays in the list, marked closed, so that neither listedAs nor the destructor touches
// the dead handle.
void onClosed(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
{
    static_cast<Listed *>(data)->closed = true;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
}
const zwlr_foreign_toplevel_handle_v1_listener listedListener = {
    onTitle, onAppId, onOutputEnter, onOutputLeave, onState, onDone, onClosed,
};

void onToplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
{
    auto toplevel = std::make_unique<Listed>();
    toplevel->handle = handle;
    // Attached within the callback, before the handle's own events are dispatched; events without
    // a listener would be dropped.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listedListener, toplevel.get());
    static_cast<Connection *>(data)->toplevels.push_back(std::move(toplevel));
}
void onFinished(void *, zwlr_foreign_toplevel_manager_v1 *) {}
const zwlr_foreign_toplevel_manager_v1_listener managerListener = {onToplevel, onFinished};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *connection = static_cast<Connection *>(data);
    if (!connection->manager && std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        // Version 1 keeps the compositor to the events that the listeners here handle.
        connection->manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
        zwlr_foreign_toplevel_manager_v1_add_listener(connection->manager, &managerListener, connection);
    } else if (!connection->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        connection->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}
void onGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// Exact match on the title; when two open windows share it, the one announced first wins.
Listed *listedAs(Connection &connection, const char *title)
{
    for (const auto &toplevel : connection.toplevels)
        if (!toplevel->closed && toplevel->title == title) return toplevel.get();
    return nullptr;
}

}  // namespace

extern "C" {

// Returns the number of activation requests made, -1 with *error set when the connection fails, or
// -2 with *error untouched when the compositor lacks the manager or a seat. With titles "A" and
// "B" and only "A" listed by the deadline, it returns 1.
__attribute__((visibility("default"))) int scrivletToplevelsActivate(const char *const *titles, int count,
                                                                    int waitMilliseconds, char **error)
{
    Connection connection;
    connection.display = wl_display_connect(nullptr);
    if (!connection.display) {
        *error = copyOf(std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno));
        return -1;
    }
    connection.registry = wl_display_get_registry(connection.display);
    wl_registry_add_listener(connection.registry, &registryListener, &connection);
    if (wl_display_roundtrip(connection.display) < 0) {
        *error = copyOf("the Wayland connection broke");
        return -1;
    }
    if (!connection.manager || !connection.seat) return -2;
    // The toplevels, then their first details.
    wl_display_roundtrip(connection.display);
    wl_display_roundtrip(connection.display);
    auto allListed = [&] {
        for (int i = 0; i < count; ++i)
            if (!listedAs(connection, titles[i])) return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (!allListed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        while (wl_display_prepare_read(connection.display) != 0) wl_display_dispatch_pending(connection.display);
        wl_display_flush(connection.display);
        pollfd readable{wl_display_get_fd(connection.display), POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            // A prepared read must be either read or cancelled. After a timeout or an interrupting
            // signal, the loop works out the time left anew.
            wl_display_cancel_read(connection.display);
            continue;
        }
        if (wl_display_read_events(connection.display) < 0 || wl_display_dispatch_pending(connection.display) < 0) {
            *error = copyOf("the Wayland connection broke");
            return -1;
        }
    }
    int activated = 0;
    for (int i = 0; i < count; ++i) {
        if (Listed *toplevel = listedAs(connection, titles[i])) {
            zwlr_foreign_toplevel_handle_v1_activate(toplevel->handle, connection.seat);
            ++activated;
        }
    }
    // Waits until the compositor has handled the activations before the connection closes.
    if (wl_display_roundtrip(connection.display) < 0) {
        *error = copyOf("the Wayland connection broke");
        return -1;
    }
    return activated;
}
}
