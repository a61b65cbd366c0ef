// Two computers whose notes folders two real Syncthing instances keep in
// step, on loopback: each instance has a home of its own, listens on
// 127.0.0.1 only, and has discovery, relays, NAT traversal, STUN, usage and
// crash reports and upgrade checks switched off, so that it talks to the
// other one and to nothing else. Each computer shows the shared note in a
// window of the real program.
#include "tests/support/desktop.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string writtenNote(const std::string &content)
{
    return "<content>\n" + content + "\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[]\n"
           "</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
}

// A TCP port on 127.0.0.1 that nothing listens on now.
int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port on 127.0.0.1");
    const int port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// One computer: a program directory of its own (its notes folder is the
// one Syncthing shares), a configuration folder for its autostart entries,
// and a Syncthing home.
struct Computer {
    std::string name;
    fs::path root;
    fs::path program;
    fs::path syncthingHome;
    std::string deviceId;
    int port = 0;
    pid_t syncthing = -1;

    Computer(std::string computerName, const fs::path &scratch)
        : name(std::move(computerName)), root(scratch / name), program(copyProgramDirectory()),
          syncthingHome(root / "syncthing"), port(freeLoopbackPort())
    {
        fs::create_directories(syncthingHome);
        fs::create_directories(notes() / ".stfolder");
        const std::string generated = shell("HOME=" + shellQuote(root.string()) +
                                            " STNODEFAULTFOLDER=1 syncthing generate --home=" +
                                            shellQuote(syncthingHome.string()) + " 2>&1");
        std::smatch id;
        if (!std::regex_search(generated, id, std::regex(R"(Device ID: ([A-Z0-9-]+))")))
            throw std::runtime_error("syncthing generate named no device: " + generated);
        deviceId = id[1];
    }
    ~Computer()
    {
        if (syncthing > 0) {
            kill(syncthing, SIGTERM);
            for (int i = 0; i < 100 && kill(syncthing, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
            kill(syncthing, SIGKILL);
        }
        std::error_code ignored;
        fs::remove_all(program, ignored);
    }
    fs::path notes() const { return program / "notes"; }

    // The whole configuration: this device and the other, one shared
    // folder, and everything that would reach beyond loopback off.
    void configure(const Computer &other) const
    {
        auto device = [](const Computer &computer, const std::string &address) {
            return "    <device id=\"" + computer.deviceId + "\" name=\"" + computer.name +
                   "\" compression=\"metadata\" introducer=\"false\">\n        <address>" + address +
                   "</address>\n    </device>\n";
        };
        const std::string config =
            "<configuration version=\"36\">\n"
            "    <folder id=\"notes\" label=\"notes\" path=\"" + notes().string() +
            "\" type=\"sendreceive\" rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\">\n"
            "        <device id=\"" + deviceId + "\"></device>\n"
            "        <device id=\"" + other.deviceId + "\"></device>\n"
            // Syncthing's own default, which a configuration written by
            // hand must give: without it, the losing side of a conflict is
            // thrown away instead of kept as a conflict copy.
            "        <maxConflicts>10</maxConflicts>\n"
            "    </folder>\n" +
            device(*this, "dynamic") + device(other, "tcp://127.0.0.1:" + std::to_string(other.port)) +
            "    <gui enabled=\"false\" tls=\"false\">\n        <address>127.0.0.1:0</address>\n    </gui>\n"
            "    <options>\n"
            "        <listenAddress>tcp://127.0.0.1:" + std::to_string(port) + "</listenAddress>\n"
            "        <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
            "        <localAnnounceEnabled>false</localAnnounceEnabled>\n"
            "        <relaysEnabled>false</relaysEnabled>\n"
            "        <natEnabled>false</natEnabled>\n"
            "        <stunKeepaliveStartS>0</stunKeepaliveStartS>\n"
            "        <stunServer></stunServer>\n"
            "        <urAccepted>-1</urAccepted>\n"
            "        <crashReportingEnabled>false</crashReportingEnabled>\n"
            "        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
            "        <startBrowser>false</startBrowser>\n"
            "        <restartOnWakeup>false</restartOnWakeup>\n"
            "    </options>\n"
            "</configuration>\n";
        writeBytes(syncthingHome / "config.xml", config);
    }

    void startSyncthing()
    {
        const int log = ::open((root / "syncthing.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        syncthing = fork();
        if (syncthing == 0) {
            dup2(log, 1);
            dup2(log, 2);
            setenv("HOME", root.c_str(), 1);
            setenv("STNOUPGRADE", "1", 1);
            setenv("STNODEFAULTFOLDER", "1", 1);
            execlp("syncthing", "syncthing", "serve", ("--home=" + syncthingHome.string()).c_str(), "--no-browser",
                   "--no-restart", "--no-upgrade", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(log);
    }

    std::string log() const { return readBytes(root / "syncthing.log"); }

    std::unique_ptr<Program> openNote(const std::string &file) const
    {
        return std::make_unique<Program>(std::vector<std::string>{(program / "scrivlet").string(), file}, root,
                                         std::vector<std::string>{"XDG_CONFIG_HOME=" + (root / "config").string()});
    }
};

// The files of a notes folder that are not hidden (Syncthing keeps its
// marker and its temporary files hidden).
std::vector<std::string> shownFiles(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Everything that happens in the folders for `span`: made, written,
// renamed, deleted, changed.
std::vector<std::string> changesDuring(const std::vector<fs::path> &folders, std::chrono::seconds span)
{
    const int fd = inotify_init1(IN_CLOEXEC);
    for (const fs::path &folder : folders)
        inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                                  IN_DELETE | IN_ATTRIB);
    std::this_thread::sleep_for(span);
    std::vector<std::string> changes;
    alignas(inotify_event) char buffer[8192];
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t length; (length = read(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            changes.push_back(std::to_string(event->wd) + " " + std::to_string(event->mask) + " " +
                              (event->len ? event->name : ""));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(fd);
    return changes;
}

}  // namespace

// Words typed on one computer reach the other computer's open window, and
// words typed there come back, in the one note file on both, with no
// conflict copy; with both notes open and idle for a minute, nothing on
// either computer writes; words typed on both at once are all kept.
TEST(Syncthing, TwoComputersShowOneNoteAndWriteNothingWhileIdle)
{
    const fs::path scratch = fs::temp_directory_path() / ("scrivlet-sync-" + std::to_string(std::random_device{}()));
    struct Removed {
        fs::path path;
        ~Removed()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removed{scratch};
    PrivateDesktop desktop(commonWindowManagers().front());
    Computer one("one", scratch), two("two", scratch);
    one.configure(two);
    two.configure(one);
    const fs::path fileOne = one.notes() / "shared.scrvlt";
    const fs::path fileTwo = two.notes() / "shared.scrvlt";
    writeBytes(fileOne, writtenNote("hello"));
    one.startSyncthing();
    two.startSyncthing();
    ASSERT_TRUE(waitUntil([&] { return readBytes(fileTwo) == writtenNote("hello"); }, 120s))
        << one.log() << two.log();

    // One after the other: each says that it opened the note.
    auto noteOne = one.openNote(fileOne.string());
    const std::string windowOne = openForTyping(*noteOne);
    ASSERT_FALSE(windowOne.empty()) << noteOne->errors();
    shell("xdotool windowmove --sync " + windowOne + " 10 10");
    auto noteTwo = two.openNote(fileTwo.string());
    const std::string windowTwo = openForTyping(*noteTwo);
    ASSERT_FALSE(windowTwo.empty()) << noteTwo->errors();
    shell("xdotool windowmove --sync " + windowTwo + " 400 10");

    // Typed on computer one: in computer two's file, then in its window.
    focusTextArea(windowOne);
    shell("xdotool key ctrl+End type --delay 20 ' from one'");
    ASSERT_TRUE(waitUntil([&] { return readBytes(fileTwo) == writtenNote("hello from one"); }, 60s))
        << readBytes(fileTwo) << noteOne->errors() << one.log() << two.log();
    std::string shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = shownText(windowTwo)).find("hello from one") != std::string::npos; }))
        << shown << noteTwo->errors();

    // Typed there: back in computer one's file and window.
    shell("xdotool type --delay 20 ' and two'");
    ASSERT_TRUE(waitUntil([&] { return readBytes(fileOne) == writtenNote("hello from one and two"); }, 60s))
        << readBytes(fileOne) << noteTwo->errors() << one.log() << two.log();
    ASSERT_TRUE(
        waitUntil([&] { return (shown = shownText(windowOne)).find("hello from one and two") != std::string::npos; }))
        << shown << noteOne->errors();
    EXPECT_EQ(readBytes(fileTwo), writtenNote("hello from one and two"));
    EXPECT_EQ(shownFiles(one.notes()), std::vector<std::string>{"shared.scrvlt"});
    EXPECT_EQ(shownFiles(two.notes()), std::vector<std::string>{"shared.scrvlt"});

    // Both idle with the note open: no note window and no Syncthing writes.
    const std::vector<std::string> changes = changesDuring({one.notes(), two.notes()}, 60s);
    EXPECT_TRUE(changes.empty()) << changes.size() << " changes, the first: " << changes.front();
    EXPECT_TRUE(noteOne->running());
    EXPECT_TRUE(noteTwo->running());
    EXPECT_EQ(readBytes(fileOne), writtenNote("hello from one and two"));
    EXPECT_EQ(shownFiles(one.notes()), std::vector<std::string>{"shared.scrvlt"});

    // Both typing at the same moment, each saved before either hears of the
    // other (their Syncthings held meanwhile): once they meet again, every
    // word is in a file on both computers.
    kill(one.syncthing, SIGSTOP);
    kill(two.syncthing, SIGSTOP);
    focusTextArea(windowOne);
    shell("xdotool key ctrl+End type --delay 20 ' alpha'");
    focusTextArea(windowTwo);
    shell("xdotool key ctrl+End type --delay 20 ' beta'");
    const bool bothSaved = waitUntil([&] {
        return readBytes(fileOne).find(" alpha") != std::string::npos &&
               readBytes(fileTwo).find(" beta") != std::string::npos;
    }, 30s);
    kill(one.syncthing, SIGCONT);
    kill(two.syncthing, SIGCONT);
    ASSERT_TRUE(bothSaved) << readBytes(fileOne) << readBytes(fileTwo);
    auto everyWordOn = [](const Computer &computer) {
        std::string all;
        for (const std::string &name : shownFiles(computer.notes())) all += readBytes(computer.notes() / name);
        return all.find("and two alpha") != std::string::npos && all.find("and two beta") != std::string::npos;
    };
    auto filesOf = [](const Computer &computer) {
        std::string all;
        for (const std::string &name : shownFiles(computer.notes()))
            all += computer.name + ": " + name + ":\n" + readBytes(computer.notes() / name) + "\n";
        return all;
    };
    EXPECT_TRUE(waitUntil([&] { return everyWordOn(one) && everyWordOn(two); }, 120s))
        << filesOf(one) << filesOf(two) << noteOne->errors() << noteTwo->errors() << one.log() << two.log();
    EXPECT_TRUE(noteOne->running());
    EXPECT_TRUE(noteTwo->running());
}
