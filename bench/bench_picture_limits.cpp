// The costliest pictures the insert-picture command still takes: interlaced
// PNGs, which are decoded whole before they can be shrunk, at and below
// their limit, in the heaviest kind (16-bit RGBA) and the common one (8-bit
// RGB); and, for scale, a large plain PNG that streams. Each is shrunk in a
// process of its own, which reports its wall time and peak memory.
//
//   build/bench/bench_picture_limits [folder]
#include "bench/bench_support.hpp"
#include "platform/image.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vips/vips8>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char *name;
    int side;
    bool interlaced;
    bool sixteenBitAlpha;
};

const Case cases[] = {
    {"interlaced 16-bit RGBA at the limit", 2896, true, true},
    {"interlaced 8-bit RGB at the limit", 2896, true, false},
    {"interlaced 16-bit RGBA, half of it", 2048, true, true},
    {"plain 8-bit RGB, streamed", 12000, false, false},
};

fs::path fileOf(const fs::path &folder, const Case &c)
{
    return folder / (std::to_string(c.side) + (c.interlaced ? "-interlaced" : "-plain") +
                     (c.sixteenBitAlpha ? "-rgba16" : "-rgb8") + ".png");
}

// Runs `work` in a child process; returns its exit status and fills its
// peak resident memory.
int inChild(const std::function<int()> &work, long *peakKilobytes)
{
    const pid_t child = fork();
    if (child == 0) _exit(work());
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (peakKilobytes) *peakKilobytes = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Gradients with noise, so that the file is no trivial zlib stream.
void writePng(const fs::path &file, const Case &c)
{
    vips::VImage xy = vips::VImage::xyz(c.side, c.side);
    vips::VImage x = xy.extract_band(0), y = xy.extract_band(1);
    vips::VImage noise = vips::VImage::gaussnoise(c.side, c.side, vips::VImage::option()->set("sigma", 8));
    vips::VImage picture = (x * (255.0 / c.side)).bandjoin({y * (255.0 / c.side), noise + 128});
    if (c.sixteenBitAlpha)
        picture = (picture.bandjoin(255) * 257).cast(VIPS_FORMAT_USHORT).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    else
        picture = picture.cast(VIPS_FORMAT_UCHAR);
    picture.pngsave(file.c_str(), vips::VImage::option()->set("interlace", c.interlaced)->set("compression", 1));
}

}  // namespace

int main(int argc, char **argv)
{
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "scrivlet-bench-limits";
    fs::create_directories(folder);
    // Made in a child, so that this process never starts libvips and each
    // measuring child starts it afresh, as a note window does.
    const int made = inChild(
        [&] {
            if (VIPS_INIT("bench") != 0) return 1;
            for (const Case &c : cases)
                if (!fs::exists(fileOf(folder, c))) writePng(fileOf(folder, c), c);
            return 0;
        },
        nullptr);
    if (made != 0) {
        std::fprintf(stderr, "cannot make the pictures in %s\n", folder.c_str());
        return 1;
    }
    std::printf("%-42s %12s %10s %12s\n", "picture", "file (KB)", "time (ms)", "peak (MB)");
    for (const Case &c : cases) {
        const fs::path file = fileOf(folder, c);
        for (int run = 0; run < 2; ++run) {  // the first run warms the file cache
            long peak = 0;
            double milliseconds = 0;
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0) return 1;
            const int status = inChild(
                [&] {
                    close(pipeEnds[0]);
                    try {
                        // Started once before the clock, as the first
                        // picture of a window pays for that on its own.
                        try {
                            platform::shrunkPicturePng(fs::path("/nonexistent.png"), 410);
                        } catch (const std::exception &) {
                        }
                        const double ms = millisecondsOf([&] { platform::shrunkPicturePng(file, 410); });
                        return write(pipeEnds[1], &ms, sizeof ms) == sizeof ms ? 0 : 1;
                    } catch (const std::exception &error) {
                        std::fprintf(stderr, "%s\n", error.what());
                        return 1;
                    }
                },
                &peak);
            close(pipeEnds[1]);
            const bool measured = read(pipeEnds[0], &milliseconds, sizeof milliseconds) == sizeof milliseconds;
            close(pipeEnds[0]);
            if (status != 0 || !measured) {
                std::printf("%-42s failed\n", c.name);
                break;
            }
            if (run == 1)
                std::printf("%-42s %12ju %10.0f %12.0f\n", c.name, fs::file_size(file) / 1024, milliseconds,
                            peak / 1024.0);
        }
    }
    return 0;
}
