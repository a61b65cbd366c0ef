// The desktop's file chooser through the XDG desktop portal
// (org.freedesktop.portal.FileChooser), spoken with GDBus. GLib is on every
// machine that has libvips, and GDBus does the whole protocol for us: the
// bus address, authentication and the GVariant types of the portal's
// options; sd-bus would add libsystemd as a dependency of its own. Like the
// picture library this is a module of its own (platform/x11/file_chooser.cpp loads it
// at the first file dialog), so a note window that never shows a dialog
// never loads GIO.
//
// The program waits in the toolkit's event loop, not in GLib's, so nothing
// here runs a GLib main loop: a filter on the connection, which GDBus runs
// on its own worker thread, picks out the portal's reply and its Response
// signal, records them and writes one byte to a pipe that the toolkit
// watches.
#include "platform/modules/portal/file_chooser.hpp"
#include "platform/modules/session_bus_gio.hpp"

#include <gio/gio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char *portalName = "org.freedesktop.portal.Desktop";
constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
constexpr const char *chooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char *requestInterface = "org.freedesktop.portal.Request";
constexpr const char *requestPathPrefix = "/org/freedesktop/portal/desktop/request/";

// The one request in flight. Written by the worker thread's filter and read
// by the program's thread, always under the mutex.
struct Pending {
    bool active = false;
    int state = scrivletPortalWaitingForReply;
    guint32 serial = 0;
    std::string handle;  // the request object whose Response answers us
    std::string result;
};

std::mutex mutex;
Pending pending;
GDBusConnection *connection = nullptr;
std::string connectedAddress;
int wakeRead = -1;
int wakeWrite = -1;
unsigned long requestCount = 0;

char *copyOf(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void wake()
{
    const char byte = 1;
    // A full pipe already wakes the reader.
    [[maybe_unused]] ssize_t written = write(wakeWrite, &byte, 1);
}

// Called with the mutex held.
void settle(int state, std::string result = {})
{
    pending.state = state;
    pending.result = std::move(result);
    wake();
}

// Errors that mean "there is no portal here", as opposed to a portal that
// failed.
bool meansNoPortal(const char *errorName)
{
    for (const char *name : {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
                             "org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownInterface",
                             "org.freedesktop.DBus.Error.UnknownObject"})
        if (errorName && std::strcmp(errorName, name) == 0) return true;
    return false;
}

void takeReply(GDBusMessage *message)
{
    if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_ERROR) {
        const char *name = g_dbus_message_get_error_name(message);
        if (meansNoPortal(name)) return settle(scrivletPortalAbsent);
        GVariant *body = g_dbus_message_get_body(message);
        std::string why = name ? name : "an error";
        if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
            const char *text = nullptr;
            g_variant_get(body, "(&s)", &text);
            why += std::string(": ") + text;
        }
        return settle(scrivletPortalFailed, "the desktop portal refused the dialog (" + why + ")");
    }
    GVariant *body = g_dbus_message_get_body(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(o)")))
        return settle(scrivletPortalFailed, "the desktop portal answered the dialog call in an unknown form");
    const char *handle = nullptr;
    g_variant_get(body, "(&o)", &handle);
    pending.handle = handle;
    pending.state = scrivletPortalDialogShown;
    wake();
}

void takeResponse(GVariant *body)
{
    if (!g_variant_is_of_type(body, G_VARIANT_TYPE("(ua{sv})")))
        return settle(scrivletPortalFailed, "the desktop portal answered in an unknown form");
    guint32 response = 0;
    GVariant *results = nullptr;
    g_variant_get(body, "(u@a{sv})", &response, &results);
    const char **uris = nullptr;
    if (response == 0) g_variant_lookup(results, "uris", "^a&s", &uris);
    g_variant_unref(results);
    if (response == 1) return settle(scrivletPortalCancelled);
    if (response != 0) return settle(scrivletPortalFailed, "the desktop's file chooser ended without an answer");
    if (!uris || !uris[0]) {
        g_free(uris);
        return settle(scrivletPortalFailed, "the desktop's file chooser answered without a file");
    }
    GError *error = nullptr;
    gchar *path = g_filename_from_uri(uris[0], nullptr, &error);
    if (!path) {
        settle(scrivletPortalFailed, std::string("the chosen file ") + uris[0] + " is not a local file");
        g_error_free(error);
    } else {
        settle(scrivletPortalChosen, path);
        g_free(path);
    }
    g_free(uris);
}

bool isPortalGone(GDBusMessage *message) { return platform::nameLostItsOwner(message, portalName); }

// Runs on GDBus's worker thread for every message.
GDBusMessage *filter(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer)
{
    if (!incoming) return message;
    std::lock_guard<std::mutex> lock(mutex);
    if (!pending.active || pending.state >= scrivletPortalChosen) return message;
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if ((type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR) &&
        g_dbus_message_get_reply_serial(message) == pending.serial) {
        takeReply(message);
        g_object_unref(message);
        return nullptr;
    }
    if (type != G_DBUS_MESSAGE_TYPE_SIGNAL) return message;
    if (g_strcmp0(g_dbus_message_get_interface(message), requestInterface) == 0 &&
        g_strcmp0(g_dbus_message_get_member(message), "Response") == 0 &&
        pending.handle == (g_dbus_message_get_path(message) ? g_dbus_message_get_path(message) : "")) {
        if (GVariant *body = g_dbus_message_get_body(message))
            takeResponse(body);
        else
            settle(scrivletPortalFailed, "the desktop portal answered in an unknown form");
        g_object_unref(message);
        return nullptr;
    }
    if (isPortalGone(message)) settle(scrivletPortalFailed, "the desktop portal went away while its dialog was up");
    return message;
}

bool addMatch(const char *rule, std::string &why) { return platform::addMatch(connection, rule, 5000, why); }

// "/org/freedesktop/portal/desktop/request/<sender>": the portal's request
// objects for this connection live below it.
std::string requestFolder()
{
    std::string sender = g_dbus_connection_get_unique_name(connection);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char &c : sender)
        if (c == '.') c = '_';
    return requestPathPrefix + sender;
}

// Connects once; a bus that went away is connected to again next time.
// Returns scrivletPortalWaitingForReply when connected.
int connect(std::string &why)
{
    if (wakeRead < 0) {
        int ends[2];
        if (pipe(ends) != 0) {
            why = std::string("cannot make a pipe: ") + std::strerror(errno);
            return scrivletPortalFailed;
        }
        for (int end : ends) {
            fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
            fcntl(end, F_SETFD, FD_CLOEXEC);
        }
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
    const std::string address = platform::sessionBusAddress();
    if (connection && !g_dbus_connection_is_closed(connection) && address == connectedAddress)
        return scrivletPortalWaitingForReply;
    if (connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_clear_object(&connection);
    }
    if (address.empty()) return scrivletPortalAbsent;
    GError *error = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        // A bus that is announced but not there is no desktop portal either.
        g_error_free(error);
        return scrivletPortalAbsent;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    g_dbus_connection_add_filter(connection, filter, nullptr, nullptr);
    const std::string responses = "type='signal',sender='" + std::string(portalName) + "',interface='" +
                                  requestInterface + "',member='Response',path_namespace='" + requestFolder() + "'";
    const std::string portalGone = "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                   "member='NameOwnerChanged',arg0='" +
                                   std::string(portalName) + "'";
    if (!addMatch(responses.c_str(), why) || !addMatch(portalGone.c_str(), why)) {
        why = "the session bus refused to pass on the portal's answers: " + why;
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_clear_object(&connection);
        return scrivletPortalFailed;
    }
    connectedAddress = address;
    return scrivletPortalWaitingForReply;
}

GVariant *filterVariant(const ScrivletPortalType &type)
{
    GVariantBuilder rules;
    g_variant_builder_init(&rules, G_VARIANT_TYPE("a(us)"));
    for (size_t i = 0; i < type.patternCount; ++i) g_variant_builder_add(&rules, "(us)", 0u, type.patterns[i]);
    for (size_t i = 0; i < type.mimeTypeCount; ++i) g_variant_builder_add(&rules, "(us)", 1u, type.mimeTypes[i]);
    return g_variant_new("(sa(us))", type.label, &rules);
}

GVariant *options(const ScrivletPortalRequest &request, const std::string &token)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (request.folder && *request.folder)
        g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(request.folder));
    if (request.typeCount > 0) {
        GVariantBuilder filters;
        g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
        for (size_t i = 0; i < request.typeCount; ++i)
            g_variant_builder_add_value(&filters, filterVariant(request.types[i]));
        g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
        g_variant_builder_add(&options, "{sv}", "current_filter", filterVariant(request.types[0]));
    }
    return g_variant_builder_end(&options);
}

int start(const ScrivletPortalRequest &request, int *wakeup, std::string &why)
{
    if (int state = connect(why); state != scrivletPortalWaitingForReply) return state;
    const std::string token = "scrivlet" + std::to_string(getpid()) + "_" + std::to_string(++requestCount);
    GDBusMessage *call = g_dbus_message_new_method_call(portalName, portalPath, chooserInterface,
                                                        request.save ? "SaveFile" : "OpenFile");
    g_dbus_message_set_body(call, g_variant_new("(ss@a{sv})", request.parentWindow ? request.parentWindow : "",
                                                request.title ? request.title : "", options(request, token)));
    for (char drained[64]; read(wakeRead, drained, sizeof drained) > 0;) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    pending = Pending();
    pending.active = true;
    pending.handle = requestFolder() + "/" + token;
    GError *error = nullptr;
    // The filter takes the mutex too, so it sees the serial before the reply.
    const gboolean sent = g_dbus_connection_send_message(connection, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                                         &pending.serial, &error);
    g_object_unref(call);
    if (!sent) {
        why = std::string("cannot ask the desktop portal for a dialog: ") + error->message;
        g_error_free(error);
        pending.active = false;
        return scrivletPortalFailed;
    }
    *wakeup = wakeRead;
    return scrivletPortalWaitingForReply;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int scrivletPortalStart(const ScrivletPortalRequest *request,
                                                                          int *wakeup, char **result)
{
    *result = nullptr;
    std::string why;
    int state = scrivletPortalFailed;
    try {
        state = start(*request, wakeup, why);
    } catch (const std::exception &error) {
        why = error.what();
    }
    if (state != scrivletPortalWaitingForReply && !why.empty()) *result = copyOf(why);
    return state;
}

extern "C" __attribute__((visibility("default"))) int scrivletPortalPoll(char **result)
{
    for (char drained[64]; wakeRead >= 0 && read(wakeRead, drained, sizeof drained) > 0;) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    *result = nullptr;
    if (pending.state == scrivletPortalChosen || pending.state == scrivletPortalFailed)
        *result = copyOf(pending.result);
    return pending.state;
}

extern "C" __attribute__((visibility("default"))) void scrivletPortalForget()
{
    std::lock_guard<std::mutex> lock(mutex);
    pending = Pending();
}
