// Hostile files and pictures: FIFOs, devices, oversized notes, picture bombs,
// files that lie about their format, a cache folder that is a link, and a
// read-only note. None of them may freeze the window or reach outside it.
#include "platform/atomic_file.hpp"
#include "platform/image.hpp"
#include "app/text_area.hpp"
#include "storage/pictures.hpp"
#include "tests/support/picture_files.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <sys/stat.h>

#include <vips/vips8>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using namespace picture_files;

const std::string minimalPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 600 600]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

void makeFifo(const fs::path &file)
{
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0) << file;
}

// The names of the loaders that libvips built while `work` ran, from its
// own operation log.
std::vector<std::string> loadersRunBy(const std::function<void()> &work)
{
    vips_cache_set_trace(TRUE);
    testing::internal::CaptureStdout();
    work();
    std::fflush(stdout);
    const std::string log = testing::internal::GetCapturedStdout();
    vips_cache_set_trace(FALSE);
    std::vector<std::string> loaders;
    static const std::regex loader(R"(\b(\w*load\w*)\b)");
    for (std::sregex_iterator it(log.begin(), log.end(), loader), end; it != end; ++it)
        loaders.push_back((*it)[1]);
    return loaders;
}

class HostilePictureTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        NoteWindowTest::SetUp();
        startVips();
    }
    fs::path cache() const { return dir_->path() / "res" / "cache_images_"; }
};

}  // namespace

// The first bytes of the file choose the loader, called by name; anything
// else is refused before any loader runs, whatever the file is named.
TEST_F(HostilePictureTest, TheSignatureChoosesTheLoaderAndNothingElseIsParsed)
{
    const fs::path inputs = dir_->path() / "inputs";
    fs::create_directories(inputs);
    pattern(820, 410).jpegsave((inputs / "photo.png").c_str());
    pattern(300, 200).pngsave((inputs / "drawing.jpg").c_str());
    pattern(600, 400).pngsave((inputs / "interlaced.png").c_str(), vips::VImage::option()->set("interlace", true));
    writeBytes(inputs / "paper.jpg", minimalPdf);
    pattern(64, 64).tiffsave((inputs / "scan.jpg").c_str());
    writeBytes(inputs / "huge-interlaced.png", pngWithHeader(2897, 2897, true));
    makeFifo(inputs / "pipe.png");
    fs::create_symlink("/dev/zero", inputs / "zero.jpg");

    struct Case {
        const char *file;
        const char *loader;  // the one loader that runs, or "" when refused
        int width, height;   // of the shrunk picture
        const char *cause;   // part of the refusal
    };
    const Case cases[] = {
        {"photo.png", "jpegload", 410, 205, ""},
        {"drawing.jpg", "pngload", 300, 200, ""},
        {"interlaced.png", "pngload", 410, 273, ""},
        {"paper.jpg", "", 0, 0, "not a known picture format"},
        {"scan.jpg", "", 0, 0, "not a known picture format"},
        {"huge-interlaced.png", "", 0, 0, "interlaced PNG of 2897 x 2897 pixels is too large (the limit for interlaced pictures is 8 megapixels)"},
        {"pipe.png", "", 0, 0, "not a regular file"},
        {"zero.jpg", "", 0, 0, "not a regular file"},
    };
    // Started once, so that its own start-up does not show in the log.
    EXPECT_THROW(platform::shrunkPicturePng(inputs / "absent.png", pictureBox), std::runtime_error);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string png, refusal;
        const auto loaders = loadersRunBy([&] {
            try {
                png = platform::shrunkPicturePng(inputs / c.file, pictureBox);
            } catch (const std::runtime_error &error) {
                refusal = error.what();
            }
        });
        if (*c.loader) {
            ASSERT_EQ(refusal, "");
            EXPECT_EQ(std::set<std::string>(loaders.begin(), loaders.end()), std::set<std::string>{c.loader});
            vips::VImage shrunk = vips::VImage::new_from_buffer(png.data(), png.size(), "");
            EXPECT_EQ(shrunk.width(), c.width);
            EXPECT_EQ(shrunk.height(), c.height);
        } else {
            EXPECT_TRUE(loaders.empty()) << loaders.front();
            EXPECT_TRUE(refusal.starts_with("cannot use picture " + (inputs / c.file).string() + ": ")) << refusal;
            EXPECT_NE(refusal.find(c.cause), std::string::npos) << refusal;
        }
    }
}

// A cached picture is read only when it is a regular file holding a PNG no
// larger than the cache's pictures can be; anything else counts as missing
// (the placeholder stands in), named in the message, before Tk decodes a byte.
TEST_F(HostilePictureTest, CachedPicturesThatAreNoSmallPngFilesCountAsMissing)
{
    struct Case {
        const char *stamp;
        std::function<void(const fs::path &)> make;
        const char *cause;  // "" when it loads
    };
    const Case cases[] = {
        {"2021_05_01_000001", [](const fs::path &f) { makeFifo(f); }, "not a regular file"},
        {"2021_05_01_000002", [](const fs::path &f) { fs::create_symlink("/dev/zero", f); }, "not a regular file"},
        {"2021_05_01_000003", [](const fs::path &f) { writeBytes(f, pngWithHeader(30000, 30000)); },
         "30000 x 30000 pixels is more than a cached picture has (4096 x 4096 at most)"},
        {"2021_05_01_000004", [](const fs::path &f) { writeBytes(f, pngWithHeader(4097, 1)); }, "4097 x 1 pixels"},
        {"2021_05_01_000005", [](const fs::path &f) { writeBytes(f, minimalPdf); }, "not a PNG picture"},
        {"2021_05_01_000006", [](const fs::path &f) { fs::create_directory(f); }, "it is a folder"},
        {"2021_05_01_000007", [](const fs::path &f) { pattern(4096, 2).pngsave(f.c_str()); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stamp);
        const std::string stem = std::string("./res/cache_images_/") + c.stamp;
        c.make(cache() / (std::string(c.stamp) + ".png"));
        // A missing picture does not stop the note: a placeholder stands in,
        // and one line says why.
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(loadNotePictures({{stem, "1.0", "image1"}}));
        const std::string message = testing::internal::GetCapturedStderr();
        if (*c.cause) {
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
            const std::string file = (cache() / (std::string(c.stamp) + ".png")).string();
            EXPECT_NE(message.find("a placeholder stands in for it: cannot read " + file + ": "), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
        }
    }
}

// A note file the owner may not write is not replaced, also for the
// superuser, whom the permission bits do not stop.
TEST(ReadOnlyNote, AFileWithoutItsOwnersWritePermissionIsNotReplaced)
{
    const fs::path folder = fs::temp_directory_path() / ("scrivlet-readonly-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "note.scrvlt";
    struct Case {
        fs::perms mode;
        bool replaced;
    };
    using P = fs::perms;
    const Case cases[] = {
        {P::owner_read | P::group_read | P::others_read, false},
        {P::owner_read, false},
        {P::owner_read | P::owner_exec | P::group_all | P::others_all, false},
        {P::owner_read | P::owner_write | P::group_read, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        fs::remove(file);
        writeBytes(file, "earlier");
        fs::permissions(file, c.mode);
        struct stat before {};
        stat(file.c_str(), &before);
        try {
            platform::replaceFileAtomically(file, "new");
            EXPECT_TRUE(c.replaced);
        } catch (const std::runtime_error &error) {
            EXPECT_FALSE(c.replaced);
            EXPECT_EQ(std::string(error.what()), "cannot write " + file.string() + ": the file is read-only");
        }
        struct stat after {};
        stat(file.c_str(), &after);
        EXPECT_EQ(readBytes(file), c.replaced ? "new" : "earlier");
        EXPECT_EQ(after.st_ino == before.st_ino, !c.replaced);
        EXPECT_EQ(fs::status(file).permissions(), c.mode);
    }
    fs::remove_all(folder);
}

// ---- the real program ------------------------------------------------------

namespace {

const std::string messageSearch = "xdotool search --onlyvisible --name '^ $' 2>/dev/null";

// Answers any message box, then quits with Ctrl+Q; true once the process
// has ended. A note window that answers does so within a few seconds.
bool quit(Program &program, const std::string &window, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string message = shell(messageSearch + " | head -n1");
        if (!message.empty()) {
            shell("xdotool windowactivate --sync " + message + " 2>/dev/null");
            shell("xdotool key Return");
        } else {
            focusTextArea(window);
            shell("xdotool key ctrl+q");
        }
        if (program.wait(2s)) return true;
    }
    return false;
}

size_t countOf(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

std::string noteNaming(const std::string &stem)
{
    return "<content>\nsome text\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[['" + stem +
           "', '2.0', 'image1']]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
}

}  // namespace

// Each row sets up a hostile file in a scratch program directory, starts
// the program (on a note when the row names one), and acts; within the
// row's time limit the program must have said what it refused, naming the
// file, and still answer: it quits on Ctrl+Q.
TEST(HostileFiles, NeitherFreezeTheProgramNorReachOutsideIt)
{
    struct Row {
        const char *name;
        // Arranges the program directory; returns the note to start on, or "".
        std::function<std::string(const fs::path &dir)> arrange;
        // Acts on the running program; the default waits for `said`.
        std::function<void(Program &, const std::string &window, const fs::path &dir)> act;
        std::vector<std::string> said;  // parts of what it writes on stderr
        std::function<void(const fs::path &dir)> check;
        std::chrono::seconds limit;
    };
    const std::string bombStamp = "2021_05_01_093015123456";
    const std::vector<Row> rows{
        {"a note that is a FIFO",
         [](const fs::path &dir) {
             makeFifo(dir / "notes" / "x.scrvlt");
             return (dir / "notes" / "x.scrvlt").string();
         },
         nullptr,
         {"notes/x.scrvlt: it is not a regular file"},
         nullptr,
         20s},
        {"a note that is a link to /dev/zero",
         [](const fs::path &dir) {
             fs::create_symlink("/dev/zero", dir / "notes" / "zero.scrvlt");
             return (dir / "notes" / "zero.scrvlt").string();
         },
         nullptr,
         {"notes/zero.scrvlt: it is not a regular file"},
         nullptr,
         20s},
        {"a note of 65 MB",
         [](const fs::path &dir) {
             writeBytes(dir / "notes" / "big.scrvlt", "<content>\n");
             fs::resize_file(dir / "notes" / "big.scrvlt", 65u << 20);  // sparse: costs no disk
             return (dir / "notes" / "big.scrvlt").string();
         },
         nullptr,
         {"notes/big.scrvlt: it is 68157440 bytes, more than the 67108864 bytes a note may hold"},
         nullptr,
         20s},
        {"a cached picture that is a FIFO",
         [](const fs::path &dir) {
             makeFifo(dir / "res" / "cache_images_" / "2021_05_01_093015.png");
             writeBytes(dir / "notes" / "p.scrvlt", noteNaming("./res/cache_images_/2021_05_01_093015"));
             return (dir / "notes" / "p.scrvlt").string();
         },
         nullptr,
         {"/res/cache_images_/2021_05_01_093015.png: it is not a regular file"},
         nullptr,
         20s},
        {"a PNG bomb in the cache",
         [&](const fs::path &dir) {
             writeBytes(dir / "res" / "cache_images_" / (bombStamp + ".png"), pngWithHeader(30000, 30000));
             writeBytes(dir / "notes" / "b.scrvlt", noteNaming("./res/cache_images_/" + bombStamp));
             return (dir / "notes" / "b.scrvlt").string();
         },
         nullptr,
         {"/res/cache_images_/" + bombStamp + ".png: 30000 x 30000 pixels is more than a cached picture has"},
         nullptr,
         20s},
        {"Clear Cache with the cache folder a link to the user's documents",
         [](const fs::path &dir) {
             fs::create_directories(dir / "documents");
             writeBytes(dir / "documents" / "thesis.txt", "chapter one");
             writeBytes(dir / "documents" / "2021_05_01_093015.png", "not named by any note");
             fs::remove(dir / "res" / "cache_images_");
             fs::create_directory_symlink(dir / "documents", dir / "res" / "cache_images_");
             return std::string();
         },
         [](Program &, const std::string &window, const fs::path &) { ASSERT_TRUE(clearCacheFromMenu(window)); },
         {"/res/cache_images_ is a link, not the picture cache; nothing was deleted"},
         [](const fs::path &dir) {
             EXPECT_EQ(readBytes(dir / "documents" / "thesis.txt"), "chapter one");
             EXPECT_TRUE(fs::exists(dir / "documents" / "2021_05_01_093015.png"));
         },
         30s},
        {"a read-only note, edited and autosaved",
         [](const fs::path &dir) {
             writeBytes(dir / "notes" / "ro.scrvlt",
                        "<content>\nstart\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n"
                        "<images>\n[]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>");
             fs::permissions(dir / "notes" / "ro.scrvlt",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return (dir / "notes" / "ro.scrvlt").string();
         },
         [](Program &program, const std::string &window, const fs::path &dir) {
             const fs::path note = dir / "notes" / "ro.scrvlt";
             struct stat before {};
             stat(note.c_str(), &before);
             const std::string search = messageSearch + " | head -n1";
             std::string message;
             ASSERT_TRUE(waitUntil([&] { return !(message = shell(search)).empty(); }, 20s)) << program.errors();
             shell("xdotool windowactivate --sync " + message + " 2>/dev/null");
             shell("xdotool key Return");
             focusTextArea(window);
             shell("xdotool key ctrl+End");
             shell("xdotool type --delay 20 ' and more'");
             const std::string refusal = "scrivlet: autosave: cannot write " + note.string() + ": the file is read-only";
             ASSERT_TRUE(waitUntil([&] { return countOf(program.errors(), refusal) == 1; }, 20s)) << program.errors();
             // The failure shows once on screen too.
             EXPECT_TRUE(waitUntil([&] { return !shell(search).empty(); }, 10s));
             // Two more ticks fail the same way, and say nothing more.
             std::this_thread::sleep_for(7s);
             EXPECT_EQ(countOf(program.errors(), "autosave"), 1u) << program.errors();
             struct stat after {};
             stat(note.c_str(), &after);
             EXPECT_TRUE(readBytes(note).starts_with("<content>\nstart\n\n</content>")) << readBytes(note);
             EXPECT_EQ(after.st_ino, before.st_ino);
             EXPECT_EQ(after.st_mode & 07777, 0444u);
             EXPECT_EQ(shell(messageSearch + " | wc -l"), "1");
             // The window stays bound: once the file may be written, the
             // next tick saves the edit there.
             fs::permissions(note, fs::perms::owner_write, fs::perm_options::add);
             EXPECT_TRUE(waitUntil([&] { return readBytes(note).starts_with("<content>\nstart and more\n"); }, 20s))
                 << readBytes(note);
         },
         {},
         nullptr,
         60s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = copyProgramDirectory();
        const std::string note = row.arrange(dir);
        {
            Program program(note.empty() ? std::vector<std::string>{} : std::vector<std::string>{note}, {}, dir);
            const std::string window = program.window(row.limit);
            EXPECT_FALSE(window.empty()) << program.errors();
            if (!window.empty()) {
                if (row.act) row.act(program, window, dir);
                for (const std::string &part : row.said)
                    EXPECT_TRUE(waitUntil([&] { return program.errors().find(part) != std::string::npos; }, row.limit))
                        << part << "\n" << program.errors();
                EXPECT_TRUE(quit(program, window, row.limit)) << "it no longer answers\n" << program.errors();
            }
            if (row.check) row.check(dir);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}
