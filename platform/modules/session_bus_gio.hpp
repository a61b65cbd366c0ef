// The session bus as the desktop announces it, for the modules that speak
// D-Bus through GDBus (the desktop portal's, the Wayland module's).
#pragma once

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

// The address, or empty when the desktop announces no bus. GDBus's own
// lookup could start a bus of its own (autolaunch), which a desktop that
// offers anything on its bus never needs.
inline std::string sessionBusAddress()
{
    if (const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        gchar *socket = g_build_filename(runtime, "bus", nullptr);
        std::string address;
        if (g_file_test(socket, G_FILE_TEST_EXISTS)) {
            gchar *escaped = g_dbus_address_escape_value(socket);
            address = std::string("unix:path=") + escaped;
            g_free(escaped);
        }
        g_free(socket);
        return address;
    }
    return {};
}

// Asks the bus for the messages that match `rule`, waiting `timeoutMs` at
// most. False, with the bus's reason in `why`, when it refuses.
inline bool addMatch(GDBusConnection *connection, const std::string &rule, int timeoutMs, std::string &why)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "AddMatch", g_variant_new("(s)", rule.c_str()),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    if (!reply) {
        why = error->message;
        g_error_free(error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

// Whether `message` is the bus telling that `name` has lost its owner
// (NameOwnerChanged with no new owner): the service went away.
inline bool nameLostItsOwner(GDBusMessage *message, const char *name)
{
    if (g_strcmp0(g_dbus_message_get_member(message), "NameOwnerChanged") != 0 ||
        g_strcmp0(g_dbus_message_get_sender(message), "org.freedesktop.DBus") != 0)
        return false;
    GVariant *body = g_dbus_message_get_body(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(sss)"))) return false;
    const char *owned = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    g_variant_get(body, "(&s&s&s)", &owned, &oldOwner, &newOwner);
    return std::strcmp(owned, name) == 0 && newOwner[0] == '\0';
}

}  // namespace platform
