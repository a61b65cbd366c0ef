// The picture library on libvips. Built as a module of its own, which the
// program loads the first time it needs a picture (platform/posix/image.cpp): linked
// into the program, libvips and its hundred libraries would cost every note
// window 40 ms of start-up and 17 MB of memory, for pictures it may never
// see. Nothing but plain C crosses the module's edge.
#include "platform/image.hpp"

#include "platform/picture_header.hpp"
#include "platform/read_file.hpp"

#include <cstdlib>
#include <cstring>

#include <vips/vips8>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <mutex>
#include <stdexcept>

namespace platform {
namespace {

// libvips costs tens of milliseconds to start, so the first picture pays
// for it, not the window's start-up.
void startImageLibrary()
{
    static std::once_flag started;
    static std::string failure;
    std::call_once(started, [] {
        if (VIPS_INIT("scrivlet") != 0) {
            failure = vips_error_buffer();
            vips_error_clear();
            return;
        }
        // Only the two formats a note takes, and those are called by name
        // (shrunkPicturePng); every other loader (and the large attack
        // surface behind it) stays shut all the same.
        vips_operation_block_set("VipsForeignLoad", TRUE);
        vips_operation_block_set("VipsForeignLoadJpeg", FALSE);
        vips_operation_block_set("VipsForeignLoadPng", FALSE);
        // Each picture is read once; an operation cache would only hold on
        // to memory (and to a file that may change before the next insert).
        vips_cache_set_max(0);
        // A failure comes back as one exception with its cause; the
        // library's own warnings about it would only repeat that on stderr.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                              G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                          [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    });
    if (!failure.empty()) throw std::runtime_error("cannot start the picture library: " + failure);
}

// libvips messages come as several lines with a trailing line end.
std::string oneLine(std::string message)
{
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    for (size_t at = 0; (at = message.find('\n', at)) != std::string::npos;) message.replace(at, 1, "; ");
    return message;
}

[[noreturn]] void refuse(const std::filesystem::path &file, const std::string &why)
{
    throw std::runtime_error("cannot use picture " + file.string() + ": " + why);
}

}  // namespace

std::string shrunkPicturePng(const std::filesystem::path &file, int box)
{
    startImageLibrary();
    const std::string name = file.string();
    // The file's own first bytes choose the loader, which is then called by
    // name: no other parser ever sees the file, whatever its name says.
    std::string start;
    try {
        start = readFileStart(file, pictureHeaderBytes);
    } catch (const std::runtime_error &error) {
        const std::string prefix = "cannot read " + name + ": ";
        const std::string why = error.what();
        refuse(file, why.starts_with(prefix) ? why.substr(prefix.size()) : why);
    }
    const bool jpeg = hasJpegSignature(start);
    const std::optional<PngHeader> png = readPngHeader(start);
    if (!jpeg && !png) refuse(file, "it is not a known picture format (only JPEG and PNG pictures are taken)");
    auto refuseSize = [&](long long width, long long height) {
        if (width * height >= pictureRefusedFromPixels)
            refuse(file, std::to_string(width) + " x " + std::to_string(height) +
                             " pixels is too large (the limit is " +
                             std::to_string(pictureRefusedFromPixels / 1'000'000) + " megapixels)");
    };
    if (png) {
        refuseSize(png->width, png->height);
        if (png->interlaced && static_cast<long long>(png->width) * png->height > interlacedPngRefusedFromPixels)
            refuse(file, "an interlaced PNG of " + std::to_string(png->width) + " x " + std::to_string(png->height) +
                             " pixels is too large (the limit for interlaced pictures is " +
                             std::to_string(interlacedPngRefusedFromPixels / 1'000'000) + " megapixels)");
    }
    try {
        auto fit = [box](vips::VOption *options) {
            return options->set("height", box)->set("size", VIPS_SIZE_DOWN);
        };
        vips::VImage shrunk;
        if (jpeg) {
            // Loading reads the header alone; the pixels are decoded later.
            vips::VImage header =
                vips::VImage::jpegload(name.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
            refuseSize(header.width(), header.height());
            const int longest = std::max(header.width(), header.height());
            header = vips::VImage();
            // The JPEG decoder shrinks by 2, 4 or 8 almost for free while it
            // decodes. vips' thumbnail keeps twice the box in hand; taking
            // the smallest scale that still covers the box decodes a camera
            // picture in about half the time, and the final reduction
            // smooths away the difference.
            int shrink = 1;
            while (shrink < 8 && longest / (shrink * 2) >= box) shrink *= 2;
            vips::VImage decoded = vips::VImage::jpegload(name.c_str(), vips::VImage::option()
                                                                            ->set("shrink", shrink)
                                                                            ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                                            ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
            shrunk = decoded.thumbnail_image(box, fit(vips::VImage::option()));
        } else {
            // Read from top to bottom and shrunk as it streams by; an
            // interlaced one is decoded whole first, hence its own limit.
            vips::VImage decoded = vips::VImage::pngload(
                name.c_str(),
                vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
            shrunk = decoded.thumbnail_image(box, fit(vips::VImage::option()));
        }
        if (shrunk.interpretation() == VIPS_INTERPRETATION_CMYK)
            shrunk = shrunk.colourspace(VIPS_INTERPRETATION_sRGB);
        // Decode everything now, so that a fault in the file shows up here
        // and not half-way through the PNG.
        shrunk = shrunk.copy_memory();
        // Level 3 is a quarter of the time of the default 6 for a tenth
        // more bytes.
        VipsBlob *blob = shrunk.pngsave_buffer(vips::VImage::option()->set("compression", 3));
        std::unique_ptr<VipsArea, void (*)(VipsArea *)> owned(VIPS_AREA(blob), vips_area_unref);
        size_t length = 0;
        const void *bytes = vips_blob_get(blob, &length);
        return std::string(static_cast<const char *>(bytes), length);
    } catch (const vips::VError &error) {
        std::string why = oneLine(error.what());
        vips_error_clear();
        refuse(file, why.empty() ? "the picture library failed" : why);
    }
}

}  // namespace platform

// The module's one entry. On success returns 0 with the PNG's bytes in
// *result (malloc'd, *length bytes); on failure returns 1 with a message in
// *result (malloc'd, NUL-terminated).
extern "C" __attribute__((visibility("default"))) int
scrivletShrunkPicturePng(const char *file, int box, char **result, size_t *length)
{
    std::string bytes;
    int status = 0;
    try {
        bytes = platform::shrunkPicturePng(file, box);
    } catch (const std::exception &error) {
        bytes = error.what();
        status = 1;
    } catch (...) {
        bytes = "the picture library failed";
        status = 1;
    }
    *length = bytes.size();
    *result = static_cast<char *>(std::malloc(bytes.size() + 1));
    if (!*result) return 1;
    std::memcpy(*result, bytes.data(), bytes.size());
    (*result)[bytes.size()] = '\0';
    return status;
}
