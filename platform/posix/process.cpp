#include "platform/process.hpp"

#include "platform/tcl.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace platform {
namespace {

std::vector<pid_t> children;
bool reaperArmed = false;

// Collects the children that have ended; runs on a timer while any is left.
void reapChildren(ClientData)
{
    reaperArmed = false;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](pid_t pid) {
                                      int status = 0;
                                      pid_t done = waitpid(pid, &status, WNOHANG);
                                      return done == pid || (done < 0 && errno == ECHILD);
                                  }),
                   children.end());
    if (!children.empty()) {
        reaperArmed = true;
        Tcl_CreateTimerHandler(250, reapChildren, nullptr);
    }
}

}  // namespace

void startProcess(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Each child leads a session of its own: a Ctrl+C in the terminal of
    // the note that started it (or the terminal closing) reaches that note
    // alone, and the browser or the new note window stays.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    children.push_back(pid);
    if (!reaperArmed) {
        reaperArmed = true;
        Tcl_CreateTimerHandler(250, reapChildren, nullptr);
    }
}

std::filesystem::path runningExecutable()
{
    return std::filesystem::canonical("/proc/self/exe");
}

std::filesystem::path programDirectory()
{
    return runningExecutable().parent_path();
}

void openWebAddress(const std::string &address)
{
    // $BROWSER, when set, names the user's browser (the first of a
    // colon-separated list); otherwise the desktop's default handler.
    const char *browser = std::getenv("BROWSER");
    std::string program = browser ? std::string(browser) : std::string();
    program = program.substr(0, program.find(':'));
    if (program.empty()) program = "xdg-open";
    // xdg-open takes a bare "www." address for a file name; as an http
    // address it reaches the browser like the others (as on Windows).
    std::string target = address;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (target.size() >= 4 && lower(target[0]) == 'w' && lower(target[1]) == 'w' && lower(target[2]) == 'w' &&
        target[3] == '.')
        target = "http://" + target;
    startProcess(program, {target});
}

void openFolder(const std::filesystem::path &folder)
{
    startProcess("xdg-open", {folder.string()});
}

}  // namespace platform
