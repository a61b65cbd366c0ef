#include "tests/support/drag_source.hpp"

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DragSource::DragSource(const fs::path &folder, const std::vector<fs::path> &files, int x, int y) : x_(x), y_(y)
{
    std::vector<std::string> command{"/usr/bin/python3", SCRIVLET_SOURCE_DIR "/tests/support/drag_source.py",
                                     std::to_string(x), std::to_string(y)};
    for (const fs::path &file : files) command.push_back(file.string());
    process_ = std::make_unique<Program>(command, folder, std::vector<std::string>{});
    ready_ = waitUntil([&] { return says("ready"); }, 20s);
}

bool DragSource::says(const std::string &word) const
{
    std::istringstream lines(process_->output());
    for (std::string line; std::getline(lines, line);)
        if (line == word) return true;
    return false;
}

std::string DragSource::output() const { return process_->output() + process_->errors(); }

std::string DragSource::dragTo(const std::string &window, int x, int y, bool expectAccepted)
{
    // A drag ends with one outcome; the next one is told apart by count.
    auto count = [&](const std::string &word) {
        std::istringstream lines(process_->output());
        int n = 0;
        for (std::string line; std::getline(lines, line);) n += line == word;
        return n;
    };
    const int acceptedBefore = count("accepted"), droppedBefore = count("dropped"), refusedBefore = count("refused");
    // Where the window manager put the source, and the target.
    auto position = [](const std::string &id, int fallbackX, int fallbackY) {
        std::smatch place;
        const std::string geometry = shell("xdotool getwindowgeometry " + id + " 2>/dev/null");
        if (!std::regex_search(geometry, place, std::regex(R"(Position: (-?\d+),(-?\d+))")))
            return std::pair{fallbackX, fallbackY};
        return std::pair{std::stoi(place[1]), std::stoi(place[2])};
    };
    const std::string sourceWindow =
        shell("xdotool search --onlyvisible --pid " + std::to_string(process_->pid()) +
              " --name '^drag source$' 2>/dev/null | head -n1");
    const auto [sourceX, sourceY] = position(sourceWindow, x_, y_);
    const auto [windowX, windowY] = position(window, 0, 0);
    const int startX = sourceX + 60, startY = sourceY + 40;
    const int endX = windowX + x, endY = windowY + y;
    auto move = [](int toX, int toY) {
        shell("xdotool mousemove --sync -- " + std::to_string(toX) + " " + std::to_string(toY));
        // Paces the hand: each motion reaches the source before the next.
        std::this_thread::sleep_for(30ms);
    };
    move(startX, startY);
    shell("xdotool mousedown 1");
    for (int step = 1; step <= 12; ++step)
        move(startX + (endX - 8 - startX) * step / 12, startY + (endY - 8 - startY) * step / 12);
    bool accepted = false;
    if (expectAccepted) {
        // The window answers once it has looked at the files; every move
        // asks again.
        int wiggle = 0;
        accepted = waitUntil([&] {
            move(endX - 8 + (++wiggle % 2), endY - 8);
            return count("accepted") > acceptedBefore;
        });
    }
    // The last moves end on the drop point: the source tells the window
    // where the pointer is at each one.
    move(endX + 1, endY);
    move(endX, endY);
    move(endX, endY + 1);
    move(endX, endY);
    shell("xdotool mouseup 1");
    std::string outcome;
    waitUntil([&] {
        outcome = count("dropped") > droppedBefore ? "dropped" : count("refused") > refusedBefore ? "refused" : "";
        return !outcome.empty();
    });
    if (expectAccepted && !accepted) outcome += " (never accepted)";
    return outcome;
}
