// KWin (KDE Plasma) gives other clients no list of its windows, but it runs
// scripts, and a script sees every window: native Wayland windows as well
// as X ones. The note loads a small script of its own over the session bus
// (org.kde.kwin.Scripting); the script follows the active window and calls
// the note back (callDBus) with its caption and whether it is maximised.
// For an X window it only says so: the note reads an X window's title and
// state from the X server, exactly as the window set them (KWin's caption
// adds " <2>" to a second window of the same title, as every note has).
//
// Spoken with GDBus, like the desktop portal: the program waits in the
// toolkit's event loop, not in GLib's, so a filter on the connection, run
// on GDBus's worker thread, takes the script's calls, records what they
// tell and writes one byte to a pipe that the toolkit watches.
//
// The script is written at the start into the user's runtime folder
// (0600), with the note's own bus name checked to be one before it goes
// in; KWin reads it when it runs it, and the note removes it once the
// script has called. Each note has a script of its own, named after its
// process; it is unloaded when the note ends. A script left behind by a
// note that was killed calls a bus name that no longer exists, which costs
// nothing; a later note of the same process number replaces it.
#include "platform/modules/session_bus_gio.hpp"
#include "platform/modules/wayland/toplevels.hpp"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char *kwinName = "org.kde.KWin";
constexpr const char *scriptingPath = "/Scripting";
constexpr const char *scriptingInterface = "org.kde.kwin.Scripting";
constexpr const char *scriptInterface = "org.kde.kwin.Script";
// Where the script calls the note.
constexpr const char *notePath = "/org/scrivlet/Foreground";
constexpr const char *noteInterface = "org.scrivlet.Foreground";
constexpr const char *noteMethod = "Active";
constexpr gint callTimeout = 5000;  // ms

// Plasma 5 (KWin 5.27) names the active window activeClient and announces
// it with clientActivated; its windows tell no maximised state, which
// clientMaximizeSet announces and, for a window maximised before the
// script started, the window's frame filling the maximising area shows.
// Plasma 6 renames these activeWindow and windowActivated, and its windows
// carry maximizeMode (3: both ways) with maximizedChanged. A window with
// a windowId is an X window. The script calls only when what it tells
// changes. "@NOTE@" is the note's unique bus name.
constexpr const char *scriptText = R"js(// Tells one Scrivlet note which window is active, so that the note can
// keep behind the window the user works in. Loaded by the note, unloaded
// when it ends.
(function () {
    var note = "@NOTE@";
    var plasma5 = typeof workspace.windowActivated === "undefined";
    var maximisedNow = {};
    var followed = null;

    function active() { return plasma5 ? workspace.activeClient : workspace.activeWindow; }
    function maximised(window) {
        if (typeof window.maximizeMode === "number") return window.maximizeMode === 3;
        var id = String(window.internalId);
        if (maximisedNow.hasOwnProperty(id)) return maximisedNow[id];
        var area = workspace.clientArea(KWin.MaximizeArea, window);
        var frame = window.frameGeometry;
        return frame.x === area.x && frame.y === area.y &&
               frame.width === area.width && frame.height === area.height;
    }
    var told = null;
    function tell() {
        var window = active();
        var kind = "native", caption = "", full = false;
        if (!window || window.desktopWindow) kind = "none";
        else if (window.windowId !== undefined) kind = "x11";
        else { caption = String(window.caption); full = maximised(window); }
        var news = [kind, caption, full].join("\n");
        if (news === told) return;
        told = news;
        callDBus(note, "/org/scrivlet/Foreground", "org.scrivlet.Foreground", "Active", kind, caption, full);
    }
    function watch(window, on) {
        // Without a signal for the maximised state, a change of the frame shows it.
        var signals = [window.captionChanged,
                       plasma5 ? null : (window.maximizedChanged || window.frameGeometryChanged)];
        for (var i = 0; i < signals.length; ++i) {
            if (!signals[i]) continue;
            if (on) signals[i].connect(tell);
            else signals[i].disconnect(tell);
        }
    }
    function follow(window) {
        if (followed) {
            try { watch(followed, false); } catch (gone) {}
        }
        followed = window || null;
        if (followed) watch(followed, true);
        tell();
    }

    if (plasma5) {
        workspace.clientActivated.connect(follow);
        workspace.clientMaximizeSet.connect(function (window, horizontally, vertically) {
            maximisedNow[String(window.internalId)] = Boolean(horizontally && vertically);
            tell();
        });
        workspace.clientRemoved.connect(function (window) { delete maximisedNow[String(window.internalId)]; });
    } else {
        workspace.windowActivated.connect(follow);
    }
    follow(active());
})();
)js";

// Shared with GDBus's worker thread, always under the mutex.
struct Told {
    bool heard = false;  // the script has called
    int active = scrivletXWindowActive;
    std::string title;
    bool maximised = false;
    bool changed = false;
    bool kwinGone = false;
    std::string kwinOwner;  // the only sender whose calls count
};

std::mutex mutex;
Told told;

struct Session {
    GDBusConnection *connection = nullptr;
    guint filter = 0;
    std::string pluginName;
    std::string scriptFile;  // empty once removed
    int wakeRead = -1;
    int wakeWrite = -1;
};
Session session;

char *copyOf(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Called with the mutex held.
void wake()
{
    if (session.wakeWrite < 0) return;
    const char byte = 1;
    // A full pipe already wakes the reader.
    [[maybe_unused]] ssize_t written = write(session.wakeWrite, &byte, 1);
}

bool isKWinGone(GDBusMessage *message) { return platform::nameLostItsOwner(message, kwinName); }

// The script's call: (kind, caption, maximised). Returns the error to
// answer with, or null.
const char *take(GVariant *body)
{
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(ssb)"))) return "expected (ssb)";
    const char *kind = nullptr, *title = nullptr;
    gboolean maximised = FALSE;
    g_variant_get(body, "(&s&sb)", &kind, &title, &maximised);
    int active = 0;
    if (std::strcmp(kind, "none") == 0)
        active = scrivletNoWindowActive;
    else if (std::strcmp(kind, "native") == 0)
        active = scrivletWindowActive;
    else if (std::strcmp(kind, "x11") == 0)
        active = scrivletXWindowActive;
    else
        return "unknown kind of window";
    if (!told.heard || told.active != active || told.title != title || told.maximised != (maximised != FALSE))
        told.changed = true;
    told.heard = true;
    told.active = active;
    told.title = title;
    told.maximised = maximised != FALSE;
    return nullptr;
}

// Runs on GDBus's worker thread for every message.
GDBusMessage *filter(GDBusConnection *connection, GDBusMessage *message, gboolean incoming, gpointer)
{
    if (!incoming) return message;
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    std::lock_guard<std::mutex> lock(mutex);
    if (type == G_DBUS_MESSAGE_TYPE_SIGNAL) {
        if (isKWinGone(message)) {
            told.kwinGone = true;
            wake();
        }
        return message;
    }
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_CALL || g_strcmp0(g_dbus_message_get_path(message), notePath) != 0 ||
        g_strcmp0(g_dbus_message_get_interface(message), noteInterface) != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), noteMethod) != 0)
        return message;
    // Only KWin's word counts; anyone else gets the bus's "unknown method".
    const char *sender = g_dbus_message_get_sender(message);
    if (told.kwinOwner.empty() || !sender || told.kwinOwner != sender) return message;
    GDBusMessage *reply = nullptr;
    if (const char *error = take(g_dbus_message_get_body(message)))
        reply = g_dbus_message_new_method_error_literal(message, "org.freedesktop.DBus.Error.InvalidArgs", error);
    else
        reply = g_dbus_message_new_method_reply(message);
    g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    wake();
    g_object_unref(message);
    return nullptr;
}

// A unique bus name (":1.42") of nothing but letters, digits and ".:_-":
// nothing in it can end the JavaScript string it is placed in.
bool isPlainUniqueName(const char *name)
{
    if (!name || !g_dbus_is_unique_name(name)) return false;
    for (const char *c = name; *c; ++c)
        if (!g_ascii_isalnum(*c) && !std::strchr(".:_-", *c)) return false;
    return true;
}

// One call to KWin; null with *why set when it fails. `errorName` gets the
// D-Bus error's name, if any.
GVariant *callKWin(const char *path, const char *interface, const char *method, GVariant *arguments,
                   const char *replyType, std::string &why, std::string *errorName = nullptr,
                   gint timeout = callTimeout)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(session.connection, kwinName, path, interface, method, arguments,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, nullptr, &error);
    if (reply) return reply;
    if (errorName) {
        gchar *remote = g_dbus_error_get_remote_error(error);
        *errorName = remote ? remote : "";
        g_free(remote);
    }
    g_dbus_error_strip_remote_error(error);
    why = error->message;
    g_error_free(error);
    return nullptr;
}

bool addMatch(const std::string &rule, std::string &why)
{
    return platform::addMatch(session.connection, rule, callTimeout, why);
}

// KWin's unique name, or empty when nobody owns org.kde.KWin.
std::string kwinOwner()
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        session.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", kwinName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, callTimeout, nullptr, &error);
    if (!reply) {
        g_error_free(error);
        return {};
    }
    const char *owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string name = owner;
    g_variant_unref(reply);
    return name;
}

bool writeScript(const std::string &busName, std::string &why)
{
    std::string text = scriptText;
    text.replace(text.find("@NOTE@"), 6, busName);
    gchar *file = g_build_filename(g_get_user_runtime_dir(),
                                   ("scrivlet-kwin-" + std::to_string(getpid()) + ".js").c_str(), nullptr);
    session.scriptFile = file;
    g_free(file);
    const int fd = open(session.scriptFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && fchmod(fd, 0600) == 0 &&
                   write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int code = errno;
    if (fd >= 0 && close(fd) != 0) written = false;
    if (!written) {
        why = "cannot write " + session.scriptFile + ": " + std::strerror(code);
        unlink(session.scriptFile.c_str());
        session.scriptFile.clear();
    }
    return written;
}

void removeScriptFile()
{
    if (session.scriptFile.empty()) return;
    unlink(session.scriptFile.c_str());
    session.scriptFile.clear();
}

// Loads and runs the script; false with *why set when KWin refuses.
bool runScript(std::string &why)
{
    const char *plugin = session.pluginName.c_str();
    // One of ours left by an earlier process of the same number goes first.
    if (GVariant *gone = callKWin(scriptingPath, scriptingInterface, "unloadScript", g_variant_new("(s)", plugin),
                                  "(b)", why))
        g_variant_unref(gone);
    GVariant *loaded = callKWin(scriptingPath, scriptingInterface, "loadScript",
                                g_variant_new("(ss)", session.scriptFile.c_str(), plugin), "(i)", why);
    if (!loaded) return false;
    gint32 id = -1;
    g_variant_get(loaded, "(i)", &id);
    g_variant_unref(loaded);
    if (id < 0) {
        why = "it did not load it";
        return false;
    }
    // KWin 5 puts the script's object at /<id>, KWin 6 at /Scripting/Script<id>.
    std::string errorName;
    for (const std::string &path : {"/" + std::to_string(id), "/Scripting/Script" + std::to_string(id)}) {
        if (GVariant *ran = callKWin(path.c_str(), scriptInterface, "run", nullptr, nullptr, why, &errorName)) {
            g_variant_unref(ran);
            return true;
        }
        if (errorName != "org.freedesktop.DBus.Error.UnknownObject") break;
    }
    return false;
}

void closeConnection()
{
    if (session.connection) {
        if (session.filter) g_dbus_connection_remove_filter(session.connection, session.filter);
        g_dbus_connection_close_sync(session.connection, nullptr, nullptr);
        g_clear_object(&session.connection);
    }
    session.filter = 0;
    // The filter may still be running on GDBus's thread; it writes to the
    // pipe only under the mutex, and from now on ignores every call.
    std::lock_guard<std::mutex> lock(mutex);
    for (int *end : {&session.wakeRead, &session.wakeWrite}) {
        if (*end >= 0) close(*end);
        *end = -1;
    }
    told = Told();
}

// Returns the descriptor, -2 when KWin is not on the session bus, -1 with
// *why set when it is there and the script cannot run.
int connect(std::string &why)
{
    const std::string address = platform::sessionBusAddress();
    if (address.empty()) return -2;
    GError *error = nullptr;
    session.connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!session.connection) {
        // A bus that is announced but not there has no KWin either.
        g_error_free(error);
        return -2;
    }
    g_dbus_connection_set_exit_on_close(session.connection, FALSE);
    const std::string owner = kwinOwner();
    if (owner.empty()) return -2;
    const char *busName = g_dbus_connection_get_unique_name(session.connection);
    if (!isPlainUniqueName(busName)) {
        why = std::string("the session bus named this note \"") + (busName ? busName : "") + "\", not a bus name";
        return -1;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }
    for (int end : ends) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        session.wakeRead = ends[0];
        session.wakeWrite = ends[1];
        told = Told();
        told.kwinOwner = owner;
    }
    session.filter = g_dbus_connection_add_filter(session.connection, filter, nullptr, nullptr);
    const std::string kwinGone = std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop."
                                             "DBus',member='NameOwnerChanged',arg0='") +
                                 kwinName + "'";
    if (!addMatch(kwinGone, why)) {
        why = "the session bus refused to say when KWin leaves: " + why;
        return -1;
    }
    session.pluginName = "scrivlet-note-" + std::to_string(getpid());
    if (!writeScript(busName, why)) return -1;
    if (!runScript(why)) {
        why = "KWin refused the note's window script (" + why + ")";
        return -1;
    }
    return session.wakeRead;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void scrivletKWinDisconnect()
{
    if (session.connection && !session.pluginName.empty() && !g_dbus_connection_is_closed(session.connection)) {
        std::string ignored;
        if (GVariant *gone = callKWin(scriptingPath, scriptingInterface, "unloadScript",
                                      g_variant_new("(s)", session.pluginName.c_str()), "(b)", ignored, nullptr, 1000))
            g_variant_unref(gone);
    }
    session.pluginName.clear();
    removeScriptFile();
    closeConnection();
}

__attribute__((visibility("default"))) int scrivletKWinConnect(char **error)
{
    scrivletKWinDisconnect();
    std::string why;
    const int result = connect(why);
    if (result >= 0) return result;
    if (result == -1) *error = copyOf("cannot follow KWin's windows: " + why);
    scrivletKWinDisconnect();
    return result;
}

__attribute__((visibility("default"))) int scrivletKWinDispatch(char **error)
{
    for (char drained[64]; session.wakeRead >= 0 && read(session.wakeRead, drained, sizeof drained) > 0;) {
    }
    bool heard = false, changed = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (told.kwinGone) {
            *error = copyOf("KWin left the session bus");
            return -1;
        }
        heard = told.heard;
        changed = told.changed;
        told.changed = false;
    }
    if (!session.connection || g_dbus_connection_is_closed(session.connection)) {
        *error = copyOf("the session bus closed the connection");
        return -1;
    }
    // The script has run, so KWin has read its file.
    if (heard) removeScriptFile();
    return changed ? 1 : 0;
}

__attribute__((visibility("default"))) int scrivletKWinActive(char **title, int *maximised)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (told.active == scrivletWindowActive) {
        *title = copyOf(told.title);
        *maximised = told.maximised ? 1 : 0;
    }
    return told.active;
}
}
