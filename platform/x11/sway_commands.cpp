// sway's IPC: a message is "i3-ipc", the payload's length and the message
// type (32-bit numbers in the machine's order), then the payload; the
// answer comes the same way. RUN_COMMAND answers with a JSON list of one
// result per command, {"success": false, "error": "..."} on a failure.
#include "platform/x11/sway_commands.hpp"

#include "platform/x11/xwayland.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::x11 {
namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t runCommand = 0;

// One blocking connection, which owns its descriptor and is therefore not copyable. Failures are
// thrown as std::runtime_error with the system's error text when errno is set.
class Socket {
public:
    explicit Socket(const std::string &path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than sun_path, since the copy below includes its terminating
        // null.
        if (fd_ < 0 || path.size() >= sizeof(address.sun_path)) fail("cannot reach sway's socket");
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
            fail("cannot reach sway's socket " + path);
    }
    ~Socket()
    {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    void write(const std::string &bytes)
    {
        for (size_t done = 0; done < bytes.size();) {
            // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return, where SIGPIPE would by default end the process.
            const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("cannot write to sway's socket");
            done += static_cast<size_t>(n);
        }
    }
    // Returns exactly `count` bytes, blocking until they have arrived. A stream may deliver them
    // in pieces, and a result of 0 means that the peer has closed.
    std::string read(size_t count)
    {
        std::string bytes(count, '\0');
        for (size_t done = 0; done < count;) {
            const ssize_t n = recv(fd_, bytes.data() + done, count - done, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("sway's socket closed before it answered");
            done += static_cast<size_t>(n);
        }
        return bytes;
    }

private:
    [[noreturn]] void fail(const std::string &what)
    {
        const int code = errno;
        throw std::runtime_error(what + (code ? std::string(": ") + std::strerror(code) : std::string()));
    }

    int fd_;
};

std::string header(uint32_t length, uint32_t type)
{
    // The magic has no terminating null, so its size is passed explicitly. A 20-byte command gets
    // a 14-byte header: the 6 magic bytes, then 20 and 0 as four bytes each.
    std::string bytes(magic, sizeof(magic));
    bytes.append(reinterpret_cast<const char *>(&length), sizeof(length));
    bytes.append(reinterpret_cast<const char *>(&type), sizeof(type));
    return bytes;
}

// Runs one command: false when sway refuses it.
bool run(const std::string &command)
{
    const char *path = std::getenv("SWAYSOCK");
    if (!path || !*path) throw std::runtime_error("sway's socket is unknown: SWAYSOCK is not set");
    Socket socket(path);
    socket.write(header(static_cast<uint32_t>(command.size()), runCommand) + command);
    // The answer's type is read along with the header but not compared; only the magic and the
    // length are used.
    const std::string head = socket.read(sizeof(magic) + 2 * sizeof(uint32_t));
    if (head.compare(0, sizeof(magic), std::string(magic, sizeof(magic))) != 0)
        throw std::runtime_error("sway's socket answered in a form it does not use");
    uint32_t length = 0;
    // The length starts at offset 6, which is not aligned for a uint32_t, so it is copied out.
    std::memcpy(&length, head.data() + sizeof(magic), sizeof(length));
    const std::string answer = socket.read(length);
    // The text is searched, not parsed, with and without the space. One success anywhere is
    // enough, which fits because each caller sends a single command; with several, a refused one
    // could go unnoticed.
    return answer.find("\"success\": true") != std::string::npos ||
           answer.find("\"success\":true") != std::string::npos;
}

}  // namespace

bool underSway()
{
    // Worked out on the first call and kept for the life of the process, so a later change of
    // SWAYSOCK has no effect here. underXWayland is asked only when the variable is set and not
    // empty.
    static const std::optional<bool> sway = [] {
        const char *path = std::getenv("SWAYSOCK");
        return std::optional<bool>(path && *path && underXWayland());
    }();
    return *sway;
}

// The criterion selects the window by its X11 id: window 4194310 at -5, 40 gives "[id=4194310]
// move absolute position -5 px 40 px". A refusal returns false, while a socket that cannot be used
// throws.
bool swayMoveWindow(Window window, long long x, long long y)
{
    return run("[id=" + std::to_string(window) + "] move absolute position " + std::to_string(x) + " px " +
        std::to_string(y) + " px");
}

}  // namespace platform::x11
