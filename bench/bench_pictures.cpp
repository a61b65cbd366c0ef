// Pictures and opening: inserting a camera-sized JPEG side by side with
// Pillow's thumbnail and PNG save of the same file, and opening a large
// note with many style runs and pictures. Prints figures.
//
//   scripts/with-display.sh build/bench/bench_pictures [repeats]
//   scripts/with-display.sh build/bench/bench_pictures many         (2,000 pictures)
//   scripts/with-display.sh build/bench/bench_pictures many-shared  (2,000 naming 50 files)
#include "bench/bench_support.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "platform/image.hpp"
#include "platform/tcl.hpp"
#include "platform/atomic_file.hpp"
#include "platform/picture_photos.hpp"
#include "storage/note_format.hpp"
#include "storage/picture_cache.hpp"
#include "app/text_area.hpp"
#include "storage/pictures.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <sys/resource.h>

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ru_maxrss is a high-water mark, in kilobytes on Linux, and never falls. Callers therefore
// subtract two readings, and the difference shows only growth beyond the earlier peak, not memory
// that was taken and given back below it.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A photograph stand-in: smooth colour gradients with sensor-like noise,
// which JPEG compresses about as well as it does a real photo.
void writeCameraJpeg(const fs::path &file, int width, int height, double noise)
{
    // Each pixel of an xyz image holds its own coordinates, so band 0 serves as a ramp in x and
    // band 1 as a ramp in y.
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage x = xy.extract_band(0), y = xy.extract_band(1);
    // Scales the ramps into colour range. At 6000 x 4000 the bottom right pixel comes to about
    // 255, 255 and 127.
    vips::VImage smooth = (x * (255.0 / width)).bandjoin({y * (255.0 / height), (x + y) * (127.0 / (width + height))});
    // One noise band is added to all three colour bands, so the grain moves them together; the
    // cast then clips sums to 0 to 255. libvips works lazily: the pixels are computed when
    // jpegsave asks for them.
    vips::VImage grain = vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", noise));
    (smooth + grain.bandjoin({grain, grain})).cast(VIPS_FORMAT_UCHAR).jpegsave(file.c_str(),
                                                                              vips::VImage::option()->set("Q", 90));
}

// Pillow's best time for the same picture work, measured inside Python so
// that the interpreter's start is not counted. Debian's Pillow lives with the
// system Python.
double pillowMilliseconds(const fs::path &jpeg, const fs::path &png, int repeats)
{
    // Image.open reads little more than the header and the decoding happens inside thumbnail, so
    // all three calls sit within the timer. thumbnail keeps the proportions: 6000 x 4000 becomes
    // 410 x 273.
    const std::string script =
        "import sys, time\n"
        "from PIL import Image\n"
        "times = []\n"
        "for _ in range(int(sys.argv[3])):\n"
        "    start = time.perf_counter()\n"
        "    with Image.open(sys.argv[1]) as picture:\n"
        "        picture.thumbnail((410, 410))\n"
        "        picture.save(sys.argv[2], 'PNG')\n"
        "    times.append((time.perf_counter() - start) * 1000)\n"
        "print(min(times))\n";
    const fs::path scriptFile = fs::temp_directory_path() / "scrivlet-bench-pillow.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python reads it.
    std::ofstream(scriptFile) << script;
    int code = 0;
    // Error output is merged into the result so that a failure can be reported with Python's own
    // message.
    const std::string output = shell("/usr/bin/python3 " + shellQuote(scriptFile.string()) + " " +
                                         shellQuote(jpeg.string()) + " " + shellQuote(png.string()) + " " +
                                         std::to_string(repeats) + " 2>&1",
                                     &code);
    // Comes before the exit code is looked at, so a failed run leaves no script behind either.
    fs::remove(scriptFile);
    if (code != 0) {
        std::fprintf(stderr, "Pillow could not run (python3-pil): %s\n", output.c_str());
        return -1;
    }
    // strtod stops at the line break after the number and gives 0 when the output doesn't begin
    // with one. benchInsert prints the comparison only for a value above 0, so both 0 and the -1
    // above leave it out.
    return std::strtod(output.c_str(), nullptr);
}

// Times the stages of an insertion one by one, then the whole command through Tcl, then Pillow on
// the same file. Needs at least one repeat, since the best and median figures each read an element
// of the lists filled here.
void benchInsert(const fs::path &dir, int repeats, double noise)
{
    const fs::path jpeg = dir / "camera.jpg";
    writeCameraJpeg(jpeg, 6000, 4000, noise);
    std::printf("picture: 6000 x 4000 JPEG, %.1f MB (grain sigma %.0f)\n", fs::file_size(jpeg) / 1e6, noise);

    // Read after the JPEG is written, so the memory that making the picture took belongs to the
    // baseline and not to the growth.
    const long rssBefore = peakResidentKilobytes();
    // Kept out of `work`, because the first call also pays for one-time set-up and would distort
    // the median.
    const double first = millisecondsOf([&] { platform::shrunkPicturePng(jpeg, pictureBox); });
    std::vector<double> work, write, decodeOnly, command;
    for (int i = 0; i < repeats; ++i) {
        // Declared outside the timed lambdas so that the bytes made by the first can be written by
        // the second without either time including the other.
        std::string png;
        work.push_back(millisecondsOf([&] { png = platform::shrunkPicturePng(jpeg, pictureBox); }));
        write.push_back(millisecondsOf([&] {
            cacheNewPicture((dir / "res" / "cache_images_").string(), std::chrono::system_clock::now(), png);
        }));
        // What no JPEG thumbnailer can go below: libjpeg decoding the whole
        // file at its smallest scale.
        decodeOnly.push_back(millisecondsOf([&] {
            // jpegload alone gives a lazy image; copy_memory forces every pixel to be decoded,
            // which is the work being timed.
            vips::VImage::jpegload(jpeg.c_str(), vips::VImage::option()->set("shrink", 8)).copy_memory();
        }));
    }
    // Redefines Tk's file dialog to return a path at once, so the command can run with nobody
    // there to choose a file. The path goes into a variable as a separate argument, so spaces or
    // brackets in it need no Tcl quoting.
    tk::evalConstant("proc tk_getOpenFile args {return $::benchPicture}");
    tk::call({"set", "::benchPicture", jpeg.string()});
    for (int i = 0; i < repeats; ++i) command.push_back(millisecondsOf([&] { tk::call({"photoInserter"}); }));
    // Covers every stage above. Pillow's memory could not enter it in any case, as RUSAGE_SELF
    // leaves child processes out.
    const long rssAfter = peakResidentKilobytes();

    const double ours = *std::min_element(work.begin(), work.end());
    const double pillow = pillowMilliseconds(jpeg, dir / "pillow.png", repeats);
    std::printf("  decode, shrink to 410 x 410, encode PNG: best %.1f ms, median %.1f ms of %d (first use, "
                "with the library's set-up: %.1f ms)\n",
                ours, median(work), repeats, first);
    std::printf("  writing the cached PNG under a name of its own (temporary, lock, fsync, rename without "
                "replacing): median %.1f ms\n",
                median(write));
    std::printf("  libjpeg alone, decoding the file at 1/8 scale: best %.1f ms\n",
                *std::min_element(decodeOnly.begin(), decodeOnly.end()));
    std::printf("  whole insert-picture command (also loads the PNG into Tk and embeds it): median %.1f ms\n",
                median(command));
    std::printf("  peak resident memory grew by %.1f MB\n", (rssAfter - rssBefore) / 1024.0);
    if (pillow > 0)
        std::printf("  Pillow thumbnail + PNG save: best %.1f ms; ratio ours / Pillow = %.2f (target at most 0.6)\n",
                    pillow, ours / pillow);
}

// A note of `characters` characters in lines of about 60, `runs` style
// runs and `pictures` pictures, written straight in the file format. With
// `files` above 0 the pictures name that many cached files in turn.
void writeLargeNote(const fs::path &file, size_t characters, size_t runs, size_t pictures, const fs::path &cache,
                    size_t files = 0)
{
    // The fixed seed gives the same words and tags on every run, so figures from different runs
    // describe the same note.
    std::mt19937 random(5);
    const char *const words[] = {"milk", "bread", "call", "Anna", "about", "the", "meeting", "on", "Tuesday"};
    std::string content;
    // The last element is the length of the line being built. The words are plain ASCII, so these
    // byte counts are also text columns.
    std::vector<size_t> lineLengths{0};
    while (content.size() < characters) {
        // A line is closed once it passes 60. The longest word with its space is 8 long, so closed
        // lines hold 61 to 68 characters.
        if (lineLengths.back() > 60) {
            content += '\n';
            lineLengths.push_back(0);
            continue;
        }
        const std::string word = std::string(words[random() % std::size(words)]) + " ";
        content += word;
        lineLengths.back() += word.size();
    }
    // Runs cut the text into `runs` stretches along its lines.
    const char *const tags[] = {"bold", "italic", "underline", "code", "link", "emphColor", "italicBold", "strikethrough"};
    std::vector<std::pair<size_t, size_t>> positions;  // line (from 1), column
    // For 200,000 characters and 5,000 runs the step is 40. `runs` must be at least 1 and no more
    // than the content's length, or there is no usable step.
    const size_t step = content.size() / runs;
    size_t line = 1, column = 0;
    // `at` counts characters of the content while line and column follow it, the line break
    // counting as one. With a first line of 64 characters, offset 40 is 1.40, offset 64 is the
    // break at 1.64, offset 65 is 2.0 and offset 80 is 2.15.
    for (size_t at = 0, next = 0; positions.size() < runs && line <= lineLengths.size(); ++at) {
        if (at == next) {
            positions.emplace_back(line, column);
            next += step;
        }
        if (column >= lineLengths[line - 1]) {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    std::vector<StyleRun> styleRuns;
    for (size_t i = 0; i < positions.size(); ++i) {
        StyleRun run;
        run.start = std::to_string(positions[i].first) + "." + std::to_string(positions[i].second);
        // Each run ends where the next begins and the last runs to the end, so the runs cover the
        // text without gaps or overlaps.
        run.end = i + 1 < positions.size()
                      ? std::to_string(positions[i + 1].first) + "." + std::to_string(positions[i + 1].second)
                      : "end";
        // Odd runs get one tag picked at random and even ones a single empty tag, so neighbouring
        // runs never carry the same one.
        if (i % 2) run.tags = {tags[random() % std::size(tags)]};
        else run.tags = {""};
        styleRuns.push_back(run);
    }
    styleRuns.front().start = "1.0";
    std::vector<PictureEntry> entries;
    for (size_t i = 0; i < pictures; ++i) {
        // With 50 files, picture 57 names bench_picture_7 again.
        const std::string name = "bench_picture_" + std::to_string(files ? i % files : i);
        // The first `files` pictures have already written their files by now, so later ones only
        // add an entry that names one of them.
        if (files && i >= files) {
            const size_t pictureLine = (i + 1) * lineLengths.size() / (pictures + 1);
            entries.push_back({std::string(pictureCacheFolder) + "/" + name, std::to_string(pictureLine) + ".0",
                               "image" + std::to_string(i + 1)});
            continue;
        }
        // Drawing changes an image in place, so the black picture must first be real memory and
        // not a lazy pipeline.
        vips::VImage picture = vips::VImage::black(410, 308, vips::VImage::option()->set("bands", 3)).copy_memory();
        // Centre and last colour value both shift with `i`, so the files of a 20 or 50 file note
        // all differ.
        picture.draw_circle({200.0 + i, 80.0, 40.0}, 205, 154, 100 + static_cast<int>(i),
                            vips::VImage::option()->set("fill", true));
        picture.pngsave((cache / (name + ".png")).c_str());
        const size_t pictureLine = (i + 1) * lineLengths.size() / (pictures + 1);
        entries.push_back({std::string(pictureCacheFolder) + "/" + name, std::to_string(pictureLine) + ".0",
                           "image" + std::to_string(i + 1)});
    }
    const std::string text = "<content>\n" + content + "\n\n</content>\n\n<style>\n" + formatStyleRuns(styleRuns) +
                             "\n</style>\n\n<images>\n" + formatPictureList(entries) +
                             "\n</images>\n\n<colortheme>\naccentblue()\n</colortheme>";
    platform::replaceFileAtomically(file, encodeNoteText(text));
    std::printf("note: %zu characters, %zu style runs, %zu pictures naming %zu files, %.1f KB\n", content.size(),
                styleRuns.size(), entries.size(), files ? std::min(files, pictures) : pictures,
                fs::file_size(file) / 1024.0);
}

void benchOpen(const fs::path &dir, int repeats)
{
    const fs::path note = dir / "notes" / "large.scrvlt";
    writeLargeNote(note, 200000, 5000, 20, dir / "res" / "cache_images_");
    // A message box would otherwise wait for a click and stall the benchmark.
    tk::evalConstant("proc tk_messageBox args {return ok}");
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        // The note names accentblue(), so running another accent command first, outside the timer,
        // keeps repeated opens from starting in the theme the previous one left.
        tk::call({"accentyellow"});
        times.push_back(millisecondsOf([&] { tk::call({"openFile", note.string()}); }));
    }
    std::printf("  openFile: median %.1f ms, best %.1f ms of %d (from reading the file to the redrawn window; "
                "target under 150 ms)\n",
                median(times), *std::min_element(times.begin(), times.end()), repeats);
    // Tk answers with an empty string when no character carries the tag, which makes this a cheap
    // check that styles were applied.
    const std::string tagged = tk::call({widgets::notes, "tag", "ranges", "bold"}).str();
    // dump gives three elements for each image (kind, name, index), hence the division by 3.
    std::printf("  check: %zu pictures embedded, bold ranges present: %s\n",
                tk::call({widgets::notes, "dump", "-image", "1.0", "end"}).elements().size() / 3,
                tagged.empty() ? "no" : "yes");
}

// Opening a note of 2,000 pictures of 410 x 308 (0.13 megapixels each):
// every file its own, then 50 files each named 40 times. Run on its own
// ("many"), so that the peak memory is this open's alone.
void benchOpenManyPictures(const fs::path &dir, size_t files)
{
    const fs::path note = dir / "notes" / ("many-" + std::to_string(files) + ".scrvlt");
    writeLargeNote(note, 20000, 100, 2000, dir / "res" / "cache_images_", files);
    tk::evalConstant("proc tk_messageBox args {return ok}");
    const long rssBefore = peakResidentKilobytes();
    // Holds back what openFile writes to standard error so that it can be printed with the
    // figures. The capture ends before the drawing is timed.
    testing::internal::CaptureStderr();
    const double opening = millisecondsOf([&] { tk::call({"openFile", note.string()}); });
    const std::string said = testing::internal::GetCapturedStderr();
    // Runs the events and idle work still queued after openFile, redrawing included, so the two
    // times don't overlap.
    const double drawing = millisecondsOf([] { tk::evalConstant("update"); });
    std::printf("  openFile: %.0f ms, then drawing the window %.0f ms; peak resident memory grew by %.1f MB "
                "(the X server keeps what it draws apart)\n",
                opening, drawing, (peakResidentKilobytes() - rssBefore) / 1024.0);
    std::printf("  %zu pictures embedded, %zu files decoded; said: %s", 
                tk::call({widgets::notes, "dump", "-image", "1.0", "end"}).elements().size() / 3,
                platform::loadedPictureFiles(), said.empty() ? "nothing\n" : said.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    const bool many = argc > 1 && std::string(argv[1]).starts_with("many");
    const int repeats = argc > 1 && !many ? std::atoi(argv[1]) : 5;
    try {
        // Must exist before the window is built, because buildBenchWindow expects the program
        // folders to be settled. As a local it also outlives all the benchmarks below.
        ScratchProgramDir dir;
        buildBenchWindow(argv[0]);
        // An exception thrown here passes out through millisecondsOf to the handler below, so a
        // failed start ends the program with code 1.
        const double start = millisecondsOf([&] {
            if (VIPS_INIT(argv[0]) != 0) throw std::runtime_error("cannot start libvips");
        });
        if (many) {
            // Only the exact word "many-shared" selects 50 files; any other argument that begins
            // with "many" gives each picture its own.
            benchOpenManyPictures(dir.path(), std::string(argv[1]) == "many-shared" ? 50 : 0);
            return 0;
        }
        std::printf("libvips start (paid by the first picture, not by start-up): %.1f ms\n", start);
        // A grainy picture (much for the decoder to read) and a smoother one.
        benchInsert(dir.path(), repeats, 6.0);
        benchInsert(dir.path(), repeats, 2.0);
        benchOpen(dir.path(), repeats);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_pictures: %s\n", error.what());
        return 1;
    }
    return 0;
}
