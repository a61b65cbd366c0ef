// POSIX: the handlers of SIGTERM, SIGHUP and SIGINT write one byte into a
// pipe (the self-pipe trick) and do nothing else; Tcl's notifier watches the
// pipe's other end and runs the command from the event loop.
#include "platform/session_end.hpp"

#include "platform/tcl.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

int pipeEnds[2] = {-1, -1};
std::string endCommand;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void onPipeReadable(ClientData, int)
{
    char bytes[64];
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    try {
        tk::call({endCommand});
    } catch (const std::exception &error) {
        tk::reportError(error.what());
    }
}

}  // namespace

void runOnSessionEnd(const char *command)
{
    endCommand = command;
    if (pipeEnds[0] < 0) {
        if (::pipe(pipeEnds) != 0)
            throw std::runtime_error(std::string("cannot watch for the end of the session: ") + std::strerror(errno));
        for (int fd : pipeEnds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        Tcl_CreateFileHandler(pipeEnds[0], TCL_READABLE, onPipeReadable, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace platform
