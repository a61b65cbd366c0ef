// Small helpers shared by the benchmarks.
#pragma once

#include "app/startup.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

using Clock = std::chrono::steady_clock;

// Wall time of one run of `work`, in milliseconds.
inline double millisecondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A note window built in this process, as start-up builds it but without
// its timers, over the program folders already settled (a benchmark keeps
// a ScratchProgramDir for that).
inline NoteWindow &buildBenchWindow(const char *argv0)
{
    NoteWindow &window = createInterpreter(argv0);
    StartupOptions options;
    options.armTimers = false;
    buildNoteWindow(window, options);
    return window;
}
