// Pictures: inserting and caching them, the picture list's upkeep, picture
// names, and clearing the cache.
#include "note/widgets.hpp"
#include "app/text_area.hpp"
#include "storage/pictures.hpp"
#include "platform/file_hold.hpp"
#include "platform/picture_photos.hpp"
#include "storage/note_format.hpp"
#include "note/note_window.hpp"
#include "tests/support/picture_files.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <vips/vips8>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace picture_files;

// Gives bare file names, so a result can be compared with literal names whatever the folder.
// Sorting makes the comparison steady, since a directory is read in no fixed order. A folder that
// does not exist throws here, as no error code is passed.
std::vector<fs::path> filesIn(const fs::path &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

// Tk answers with a flat list of three elements per embedded image: the word "image", the image's
// name and its index. Callers therefore find a name and read its index from the next element, and
// count pictures as the size divided by three.
std::vector<std::string> dumpImages()
{
    return strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"}));
}

// Drives the real photoInserter command with its file dialog replaced by a Tcl procedure, so a
// test chooses a picture by setting a variable. Source pictures are kept in a folder of their own,
// apart from the cache, so that whatever appears in the cache was put there by the insertion or by
// the test itself.
class PictureTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because dir_, which the paths below are built from, is
        // its work.
        NoteWindowTest::SetUp();
        startVips();
        inputs_ = dir_->path() / "inputs";
        fs::create_directories(inputs_);
        // The picture dialog answers with ::chosenPicture and keeps its
        // arguments in ::dialogArguments.
        tk::evalConstant("proc tk_getOpenFile args {set ::dialogArguments $args; return $::chosenPicture}");
    }

    // Runs the insert-picture command with `file` chosen in the dialog.
    void insert(const fs::path &file)
    {
        // The choice has to be in place before the command runs, since the replaced dialog returns
        // it at once. A picture that cannot be used comes back as tk::TclError, which the tests of
        // bad files catch.
        tk::call({"set", "::chosenPicture", file.string()});
        tk::call({"photoInserter"});
    }

    fs::path input(const std::string &name) const { return inputs_ / name; }
    // The folder that stems beginning "./res/cache_images_/" lead to, seen from the program
    // directory. A stem has no extension, so its file is the stem with ".png" added.
    fs::path cache() const { return dir_->path() / "res" / "cache_images_"; }

    fs::path inputs_;
};

}  // namespace

// Follows a picture through one insertion and compares the four places that must agree: the
// picture list, the text widget, the cached file and the Tk photo. The box is 410 by 410: 820 x
// 410 is halved to 410 x 205, while 300 x 200 already fits and is not enlarged.
TEST_F(PictureTest, InsertedPicturesAreShrunkToFitTheBoxAndCached)
{
    struct Case {
        const char *file;
        int width, height;
        int orientation;  // EXIF orientation, 0 for none
        int cachedWidth, cachedHeight;
    };
    const Case cases[] = {
        {"wide.png", 820, 410, 0, 410, 205},
        {"small.jpg", 300, 200, 0, 300, 200},
        {"tall.jpeg", 410, 820, 0, 205, 410},
        {"square.png", 1000, 1000, 0, 410, 410},
        {"exact.png", 410, 410, 0, 410, 410},
        {"turned.jpg", 600, 300, 6, 205, 410},  // shown upright: 300 x 600
    };
    // A stem ends in a date and six digits of time, with six more for the microseconds when these
    // are not zero, hence the optional group.
    const std::regex stemForm(R"(\./res/cache_images_/\d{4}_\d\d_\d\d_\d{6}(\d{6})?)");
    setText("line one\nline two");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.file);
        vips::VImage picture = pattern(c.width, c.height);
        if (c.orientation) {
            // libvips images share their data by reference, so metadata is set on a copy of its
            // own. Orientation 6 means a quarter turn: 600 x 300 is seen as 300 x 600, and scaling
            // by 410/600 gives the 205 x 410 of the table.
            picture = picture.copy();
            picture.set("orientation", c.orientation);
        }
        picture.write_to_file(input(c.file).c_str());
        // Even rounds insert at the end of the first line and odd ones inside the second, so the
        // recorded index is tried both at a line's end and in the middle of text.
        tk::call({widgets::notes, "mark", "set", "insert", i % 2 ? "2.3" : "1.end"});
        // Read before the insertion, because the cursor moves on past the picture once it is
        // embedded.
        const std::string index = tk::call({widgets::notes, "index", "insert"}).str();

        insert(input(c.file));

        ASSERT_EQ(noteWindow().pictures.entries.size(), i + 1);
        const PictureEntry &entry = noteWindow().pictures.entries.back();
        EXPECT_TRUE(std::regex_match(entry.stem, stemForm)) << entry.stem;
        EXPECT_EQ(entry.index, index);
        EXPECT_EQ(entry.name, "image" + std::to_string(i + 1));
        // In this test the number and the count of entries run together, as no insertion fails or
        // is cancelled. The tests below show them drifting apart.
        EXPECT_EQ(noteWindow().pictures.lastNumber, static_cast<long>(i + 1));
        // The picture is in the text at that index under that name.
        const auto dumped = dumpImages();
        // The dump holds type, name and index in turn, so the element after the name is the index.
        auto at = std::find(dumped.begin(), dumped.end(), entry.name);
        ASSERT_NE(at, dumped.end());
        EXPECT_EQ(*(at + 1), index);
        // The cached file holds the shrunk picture, and so does the photo.
        vips::VImage cached = vips::VImage::new_from_file((dir_->path() / (entry.stem + ".png")).c_str());
        EXPECT_EQ(cached.width(), c.cachedWidth);
        EXPECT_EQ(cached.height(), c.cachedHeight);
        ASSERT_EQ(noteWindow().pictures.photos.size(), i + 1);
        EXPECT_EQ(tk::call({"image", "width", noteWindow().pictures.photos.back()}).toInt(), c.cachedWidth);
        EXPECT_EQ(tk::call({"image", "height", noteWindow().pictures.photos.back()}).toInt(), c.cachedHeight);
        // Two names are in play: entry.name is the embedded image's name inside the text widget,
        // and the photo is the Tk image it displays. This ties the one to the other.
        EXPECT_EQ(tk::call({widgets::notes, "image", "cget", entry.name, "-image"}).str(), noteWindow().pictures.photos.back());
    }
    // One PNG per picture and nothing else: no temporary file is left.
    EXPECT_EQ(filesIn(cache()).size(), std::size(cases));
    // The JPEG inputs end up as PNG files too, so a cached name needs no record of the source
    // format.
    for (const fs::path &file : filesIn(cache())) EXPECT_EQ(file.extension(), ".png") << file;
}

// The empty answer stands for a cancelled dialog, which lets the command end without a picture;
// what counts here is the arguments it passed to the dialog.
TEST_F(PictureTest, DialogAsksForPngOrJpegFromThePicturesFolder)
{
    tk::call({"set", "::chosenPicture", ""});
    tk::call({"photoInserter"});
    EXPECT_EQ(strings(tk::call({"set", "::dialogArguments"})),
              (std::vector<std::string>{"-title", "Choose an Image:", "-initialdir", "~/Pictures", "-filetypes",
                                        "{PNG {*.png *.PNG}} {JPG {*.jpg *.JPG}} {JPEG {*.jpeg *.JPEG}}"}));
}

// The number is taken even when no file is chosen, so numbers may have gaps. After one cancelled
// dialog lastNumber is 1, and the first real picture becomes "image2".
TEST_F(PictureTest, CancelledDialogUsesUpANumberAndInsertsNothing)
{
    tk::call({"set", "::chosenPicture", ""});
    tk::call({"photoInserter"});
    EXPECT_EQ(noteWindow().pictures.lastNumber, 1);
    EXPECT_TRUE(noteWindow().pictures.entries.empty());
    EXPECT_TRUE(noteWindow().pictures.photos.empty());
    EXPECT_TRUE(filesIn(cache()).empty());
    EXPECT_TRUE(dumpImages().empty());

    pattern(50, 40).write_to_file(input("a.png").c_str());
    insert(input("a.png"));
    ASSERT_EQ(noteWindow().pictures.entries.size(), 1u);
    EXPECT_EQ(noteWindow().pictures.entries[0].name, "image2");
}

// Whatever makes a file unusable, the outcome must be the same: an error naming the file, one
// message on screen, and a text, list and cache as they were. The number alone moves on.
TEST_F(PictureTest, UnusablePicturesInsertNothingAndLeaveNoFile)
{
    // A truncated JPEG: the first half of a real one.
    pattern(1200, 900).jpegsave(input("whole.jpg").c_str());
    // Half of the file still begins with a proper JPEG header, so the fault shows up in the
    // picture data and not in the file's first bytes.
    const std::string jpeg = readBytes(input("whole.jpg"));
    writeBytes(input("truncated.jpg"), jpeg.substr(0, jpeg.size() / 2));
    fs::remove(input("whole.jpg"));
    writeBytes(input("text.png"), "This is a shopping list, not a picture.\n");
    // The header claims 30000 x 30000, which is 900 megapixels against the limit of 500. The
    // refusal has to come from the stated size, before memory for that many pixels is asked for.
    writeBytes(input("bomb.png"), pngWithHeader(30000, 30000));
    // A format the loaders know but a note does not take.
    pattern(64, 64).ppmsave(input("portable.jpg").c_str());

    struct Case {
        // Joined to the inputs folder for the full path, which the message must contain as well.
        const char *file;
        const char *cause;  // part of the message
    };
    const Case cases[] = {
        {"truncated.jpg", "truncated.jpg"},
        {"text.png", "not a known"},
        {"bomb.png", "30000 x 30000 pixels is too large (the limit is 500 megapixels)"},
        {"portable.jpg", "portable.jpg"},
        {"missing.png", "missing.png"},
    };
    setText("keep me");
    // Carried through the loop and raised by one per case, since a failed insertion uses up a
    // number just as a cancelled one does.
    long number = noteWindow().pictures.lastNumber;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Caught by hand instead of with EXPECT_THROW, because the wording of the message is
        // checked as well. Reaching the line after the insertion means the bad file was accepted.
        try {
            insert(input(c.file));
            ADD_FAILURE() << "inserted";
        } catch (const tk::TclError &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("cannot use picture " + input(c.file).string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.cause), std::string::npos) << message;
            // The cause must fit on one line, even where the picture library's own error text
            // would run over several.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
        // The failure shows on screen too, once, naming the picture.
        update();
        // Read after update() has let pending events run. The list is emptied again below, so a
        // size of one counts this case's message and not those of earlier rounds.
        const auto shown = strings(tk::call({"set", "::messages"}));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(input(c.file).string()), std::string::npos) << shown[0];
        tk::call({"set", "::messages", ""});
        EXPECT_EQ(noteWindow().pictures.lastNumber, ++number);
        EXPECT_TRUE(noteWindow().pictures.entries.empty());
        EXPECT_TRUE(noteWindow().pictures.photos.empty());
        EXPECT_TRUE(dumpImages().empty());
        EXPECT_EQ(text(), "keep me");
        EXPECT_TRUE(filesIn(cache()).empty());
    }
}

// The picture itself is good, so the failure can come only from storing it. Nothing may be
// embedded then, or the note would name a file that does not exist.
TEST_F(PictureTest, AMissingCacheFolderInsertsNothing)
{
    pattern(60, 60).write_to_file(input("a.png").c_str());
    fs::remove_all(cache());
    EXPECT_THROW(insert(input("a.png")), tk::TclError);
    EXPECT_TRUE(noteWindow().pictures.entries.empty());
    EXPECT_TRUE(noteWindow().pictures.photos.empty());
    EXPECT_TRUE(dumpImages().empty());
}

TEST_F(PictureTest, NewPicturesNumberOnPastEveryNameInUse)
{
    // Pictures of an opened note, as the note names them, one of them twice.
    pattern(30, 30).pngsave((cache() / "one.png").c_str());
    pattern(30, 30).pngsave((cache() / "two.png").c_str());
    setText("a\nb\nc");
    // Loading and embedding are separate steps: this one reads the files and checks the entries,
    // and embedNotePictures then takes the result over, hence the move.
    LoadedPictures loaded = loadNotePictures({{"./res/cache_images_/one", "1.1", "image1"},
                                              {"./res/cache_images_/two", "3.0", "image4"},
                                              {"./res/cache_images_/one", "4.0", "image1"}});
    embedNotePictures(noteWindow(), std::move(loaded));
    ASSERT_EQ(noteWindow().pictures.entries.size(), 3u);
    // Tk names the second "image1" apart; its entry bears the name it got.
    EXPECT_EQ(noteWindow().pictures.entries[0].name, "image1");
    EXPECT_EQ(noteWindow().pictures.entries[1].name, "image4");
    // Embedded names are unique within a text widget, so Tk alters a repeated one. Only the
    // difference is checked, as the form of the new name is Tk's choice.
    EXPECT_NE(noteWindow().pictures.entries[2].name, "image1");
    // Opening a note does not move the counter. The next insertion must therefore look at the
    // names in use as well, or it would begin again at "image1".
    EXPECT_EQ(noteWindow().pictures.lastNumber, 0);

    pattern(40, 30).write_to_file(input("new.png").c_str());
    tk::call({widgets::notes, "mark", "set", "insert", "1.0"});
    insert(input("new.png"));
    ASSERT_EQ(noteWindow().pictures.entries.size(), 4u);
    // The highest number among the loaded names is 4, so the new picture gets 5 although the
    // counter still stood at 0.
    EXPECT_EQ(noteWindow().pictures.entries[3].name, "image5");

    // Each entry follows its own picture.
    tk::call({widgets::notes, "insert", "1.0", "top\n"});
    // Editing the text moves the pictures but not the indices in the list; those are brought up to
    // date by this call.
    keepPictureListUpToDate(noteWindow());
    const auto dumped = dumpImages();
    ASSERT_EQ(dumped.size(), 4u * 3);
    // Four different indices rule out that several entries were matched to the same picture, which
    // the comparison in the loop alone would not show.
    std::set<std::string> indices;
    for (const PictureEntry &entry : noteWindow().pictures.entries) {
        auto at = std::find(dumped.begin(), dumped.end(), entry.name);
        ASSERT_NE(at, dumped.end()) << entry.name;
        EXPECT_EQ(entry.index, *(at + 1)) << entry.name;
        indices.insert(entry.index);
    }
    EXPECT_EQ(indices.size(), 4u);
}

// Pictures go in at 1.2, 2.0 and 2.end. The last lands at 2.7, after the second picture and the
// six letters of "second". The new line on top moves it to 3.7, and deleting image2 before it
// brings it to 3.6.
TEST_F(PictureTest, UpkeepRewritesIndicesAndDropsDeletedPictures)
{
    pattern(30, 20).write_to_file(input("a.png").c_str());
    setText("first\nsecond");
    for (const char *at : {"1.2", "2.0", "2.end"}) {
        tk::call({widgets::notes, "mark", "set", "insert", at});
        insert(input("a.png"));
    }
    ASSERT_EQ(noteWindow().pictures.entries.size(), 3u);
    tk::call({widgets::notes, "insert", "1.0", "new line\n"});
    // Tk accepts the name of an embedded image as a text index, so this deletes that one picture
    // and leaves the text around it.
    tk::call({widgets::notes, "delete", "image2"});
    keepPictureListUpToDate(noteWindow());
    ASSERT_EQ(noteWindow().pictures.entries.size(), 2u);
    EXPECT_EQ(noteWindow().pictures.entries[0].name, "image1");
    EXPECT_EQ(noteWindow().pictures.entries[0].index, "2.2");
    EXPECT_EQ(noteWindow().pictures.entries[1].name, "image3");
    EXPECT_EQ(noteWindow().pictures.entries[1].index, "3.6");

    // Deleting the text takes the pictures with it, and the upkeep must then leave an empty list
    // instead of stale entries.
    tk::call({widgets::notes, "delete", "1.0", "end"});
    keepPictureListUpToDate(noteWindow());
    EXPECT_TRUE(noteWindow().pictures.entries.empty());
}

TEST_F(PictureTest, AMissingOrUnreadableCachedPictureGetsAPlaceholder)
{
    pattern(30, 30).pngsave((cache() / "good.png").c_str());
    writeBytes(cache() / "broken.png", "not a picture");
    // Three pictures cannot all stand at 1.0 once embedded. The list still equals these entries
    // afterwards, because indices are kept as the note gave them until the next upkeep.
    const std::vector<PictureEntry> entries{{"./res/cache_images_/absent", "1.0", "image1"},
                                            {"./res/cache_images_/good", "1.0", "image2"},
                                            {"./res/cache_images_/broken", "1.0", "image3"}};
    testing::internal::CaptureStderr();
    embedNotePictures(noteWindow(), loadNotePictures(entries));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(noteWindow().pictures.entries, entries);
    ASSERT_EQ(noteWindow().pictures.photos.size(), 3u);
    const auto width = [](const std::string &photo) { return tk::call({"image", "width", photo}).toInt(); };
    EXPECT_EQ(width(noteWindow().pictures.photos[1]), 30);
    EXPECT_GT(width(noteWindow().pictures.photos[0]), 0);
    // The absent and the broken file get a picture of the same width: the placeholder serves both
    // cases.
    EXPECT_EQ(width(noteWindow().pictures.photos[0]), width(noteWindow().pictures.photos[2]));
    // Three elements for each of the three pictures, so placeholders are embedded in the text like
    // real ones and keep their place there.
    EXPECT_EQ(strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"})).size(), 9u);
    // One line for each, naming its file.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    EXPECT_NE(errors.find("scrivlet: picture " + (cache() / "absent.png").string() + " "), std::string::npos) << errors;
    EXPECT_NE(errors.find("scrivlet: picture " + (cache() / "broken.png").string() + " "), std::string::npos) << errors;
}

// An entry that breaks the rules refuses the whole list, unlike a file that cannot be read, which
// merely gets a placeholder.
TEST_F(PictureTest, LoadingANotesPicturesIsAllOrNothing)
{
    pattern(30, 30).pngsave((cache() / "good.png").c_str());
    // This file does exist where the climbing stem leads, so the refusal must rest on the stem and
    // not on a failed read.
    pattern(30, 30).pngsave((dir_->path() / "outside.png").c_str());
    const auto photosBefore = strings(tk::call({"image", "names"}));
    // The first two lists start with a good picture, which shows whether a photo made before the
    // bad entry is let go again. "end" and "insert" are valid Tk indices, but a note has to give
    // line and character.
    const std::vector<std::vector<PictureEntry>> refused{
        {{"./res/cache_images_/good", "1.0", "image1"}, {"./res/cache_images_/../../outside", "1.0", "image2"}},
        {{"./res/cache_images_/good", "1.0", "image1"}, {"./res/cache_images_/good", "end", "image2"}},
        {{"./res/cache_images_/good", "insert", "image1"}},
    };
    for (const auto &entries : refused) {
        EXPECT_THROW(loadNotePictures(entries), std::runtime_error) << entries.back().stem;
        // Tk promises no order for image names, so both lists are sorted before they are compared.
        auto photos = strings(tk::call({"image", "names"}));
        std::sort(photos.begin(), photos.end());
        auto expected = photosBefore;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(photos, expected) << "a photo stayed loaded";
    }
}

// A stem is judged by its text alone; none of these files exist. It must start with the exact
// prefix, slash included, and go on with a single file name. Backslash and colon are refused
// because they are path syntax on Windows, while brackets and dollar signs are ordinary characters
// in a name even though Tcl scripts treat them specially.
TEST(PictureStems, OnlyFilesDirectlyInTheCacheAreAccepted)
{
    struct Case {
        const char *stem;
        bool accepted;
    };
    const Case cases[] = {
        {"./res/cache_images_/2021_05_01_093015123456", true},
        {"./res/cache_images_/[exec touch x] $HOME {;}", true},
        {"./res/cache_images_/caf\xc3\xa9", true},
        {"./res/cache_images_/", false},
        {"./res/cache_images_/.", false},
        {"./res/cache_images_/..", false},
        {"./res/cache_images_/../../etc/secret", false},
        {"./res/cache_images_/sub/picture", false},
        {"./res/cache_images_/..\\..\\secret", false},
        {"./res/cache_images_/C:secret", false},
        {"./res/cache_images_/line\nbreak", false},
        {"/home/user/picture", false},
        {"C:/Users/user/picture", false},
        {"res/cache_images_/picture", false},
        {"./res/cache_images_picture", false},
        {"../res/cache_images_/picture", false},
        {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(isCachedPictureStem(c.stem), c.accepted) << c.stem;
}

// The fraction is padded to six digits, so one microsecond gives 000001, and it is left out
// entirely at zero. A stamp's time part therefore has either six or twelve digits.
TEST(PictureTimeStamp, LocalDateAndTimeWithMicrosecondsWhenNotZero)
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so month 4 is May.
    local.tm_year = 2021 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 1;
    local.tm_hour = 9;
    local.tm_min = 30;
    local.tm_sec = 15;
    // A negative value lets mktime work out whether summer time applies, so the expected stamp
    // holds in whatever time zone the test runs.
    local.tm_isdst = -1;
    const auto second = std::chrono::system_clock::from_time_t(std::mktime(&local));
    struct Case {
        long micros;
        const char *stamp;
    };
    const Case cases[] = {
        {123456, "2021_05_01_093015123456"},
        {0, "2021_05_01_093015"},
        {1, "2021_05_01_093015000001"},
        {999999, "2021_05_01_093015999999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pictureTimeStamp(second + std::chrono::microseconds(c.micros)), c.stamp) << c.micros;
}

// ---- clearing the cache -----------------------------------------------------

namespace {

// Builds a whole note whose picture list names the given stems. Two stems a and b give ['a',
// '1.0', 'image1'], ['b', '1.0', 'image2'] between the outer brackets, and no stems give an empty
// list.
std::string noteNaming(const std::vector<std::string> &stems)
{
    std::string list;
    for (size_t i = 0; i < stems.size(); ++i)
        list += (i ? ", " : "") + std::string("['") + stems[i] + "', '1.0', 'image" + std::to_string(i + 1) + "']";
    return "<content>\nsome text\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n<images>\n[" + list +
           "]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
}

}  // namespace

// The trash of this test process, where its own data folder is: GLib reads
// XDG_DATA_HOME once a process, so every test here shares it.
fs::path testTrashHome()
{
    // A static initialiser runs once, on the first call, so the folder and the environment
    // variable are set a single time. That call has to come before GLib first looks up its data
    // folder; a later change of the variable would have no effect.
    static const fs::path home = [] {
        const fs::path folder = fs::temp_directory_path() / ("scrivlet-test-data-" + std::to_string(getpid()));
        fs::create_directories(folder);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // atexit takes a plain function, so the lambda can capture nothing and builds the path
        // again from the process id.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("scrivlet-test-data-" + std::to_string(getpid())), ignored);
        });
        return folder;
    }();
    return home;
}

// Cached pictures are named by their time stamp; "kept1" and so on stand
// for such names below.
constexpr const char *kept1 = "2021_05_01_093015123456", *kept2 = "2021_05_01_093016",
                     *onlyOutside = "2021_05_02_101010000001", *unused = "2021_05_03_111111";

// The stem as a note writes it. Callers add ".png" themselves where they mean the file.
std::string cached(const char *stamp) { return std::string("./res/cache_images_/") + stamp; }

// Fills the cache with one file for each reason to stay or go: named by a note in the notes
// folder, named by a note elsewhere, named in a file that is not a note, not shaped like a cached
// picture's name, or a folder. With this set-up a plain clearing removes exactly the .png files of
// onlyOutside and unused.
class ClearCacheTest : public PictureTest {
protected:
    void SetUp() override
    {
        PictureTest::SetUp();
        // The contents are a single letter and not pictures, so clearing has to decide by names
        // and file types without decoding anything.
        for (const std::string name :
             {std::string(kept1) + ".png", std::string(kept2) + ".png", std::string(onlyOutside) + ".png",
              std::string(unused) + ".png", std::string(unused) + ".jpg", std::string("no_full_stop"),
              std::string(".hidden.png")})
            writeBytes(cache() / name, "x");
        fs::create_directories(cache() / "folder.d");
        // Asked for before a test can clear the cache, so that removed files go to the test's own
        // trash and not to the user's.
        trash_ = testTrashHome();
        // Collects the text and answers at once; a real message box would wait for a click and
        // stop the test.
        tk::evalConstant("proc tk_messageBox args {lappend ::messages [dict get $args -message]; return ok}");
        writeBytes(dir_->path() / "notes" / "a.scrvlt", noteNaming({cached(kept1)}));
        // Names kept1 a second time, so a picture shared by two notes is covered too.
        writeBytes(dir_->path() / "notes" / "b.scrvlt", noteNaming({cached(kept2), cached(kept1)}));
        // A note without a picture section counts as naming none and must not stop the clearing,
        // unlike the damaged one in a test below.
        writeBytes(dir_->path() / "notes" / "plain.scrvlt", "a note without any section\n");
        // Neither a note in the notes folder nor a note file at all.
        writeBytes(dir_->path() / "elsewhere.scrvlt", noteNaming({cached(onlyOutside)}));
        writeBytes(dir_->path() / "notes" / "list.txt", noteNaming({cached(unused)}));
        // Taken last, when everything is in place. Tests in which nothing may go compare the cache
        // with this list.
        all_ = filesIn(cache());
    }
    // The trash folder is shared by the tests of this process, so it is emptied after each one;
    // otherwise files left by one test would turn up in the next one's count.
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(trash_ / "Trash", ignored);
        PictureTest::TearDown();
    }
    // The messages shown, one string each.
    std::vector<std::string> messages() { return strings(tk::call({"set", "::messages"})); }
    // The files in the trash, by name.
    std::vector<fs::path> trashed()
    {
        // The trash has no files folder until something is first moved there. With an error code
        // the check answers false instead of throwing, and the result is an empty list.
        std::error_code error;
        return fs::is_directory(trash_ / "Trash" / "files", error) ? filesIn(trash_ / "Trash" / "files")
                                                                   : std::vector<fs::path>{};
    }
    std::vector<fs::path> all_;
    fs::path trash_;
};

// The expected list is in the sorted order of filesIn. The .jpg stays although it shares its stamp
// with the removed .png, because cached pictures are PNG files.
TEST_F(ClearCacheTest, KeepsWhatNotesInTheNotesFolderNameAndNamesWithoutAFullStop)
{
    tk::call({"clearCache"});
    EXPECT_EQ(filesIn(cache()), (std::vector<fs::path>{".hidden.png", std::string(kept1) + ".png",
                                                       std::string(kept2) + ".png", std::string(unused) + ".jpg",
                                                       "folder.d", "no_full_stop"}));
}

// Only what the program made goes: regular files named as it names cached
// pictures. Other files, links and folders stay, whatever their names.
TEST_F(ClearCacheTest, DeletesOnlyRegularFilesNamedAsCachedPictures)
{
    const fs::path outside = dir_->path() / "thesis.txt";
    writeBytes(outside, "chapter one");
    // The first five miss the form in one way each: no stamp, a further extension, a one-digit
    // month, seven digits of time, a leading letter. The last two have a perfect name and must be
    // spared for being a link and a folder.
    const std::vector<std::string> staying{"thesis.txt", "2021_05_04_120000.PNG.bak", "2021_5_04_120000.png",
                                           "2021_05_04_1200001.png", "x2021_05_04_120000.png",
                                           "2021_05_04_120001.png", "2021_05_04_120002.png"};
    writeBytes(cache() / staying[0], "mine");
    writeBytes(cache() / staying[1], "mine");
    writeBytes(cache() / staying[2], "mine");
    writeBytes(cache() / staying[3], "mine");
    writeBytes(cache() / staying[4], "mine");
    fs::create_symlink(outside, cache() / staying[5]);   // a link named as a picture
    fs::create_directories(cache() / staying[6] / "inside");  // a folder named as one
    writeBytes(cache() / staying[6] / "inside" / "2021_05_04_120003.png", "x");
    tk::call({"clearCache"});
    // symlink_status looks at the link itself. Plain exists would follow it and report on the
    // target, so it could not tell whether the link was still there.
    for (const std::string &name : staying) EXPECT_TRUE(fs::exists(fs::symlink_status(cache() / name))) << name;
    EXPECT_EQ(readBytes(outside), "chapter one");
    // The name inside the folder is that of a cached picture, so its survival shows that clearing
    // does not go down into subfolders.
    EXPECT_TRUE(fs::exists(cache() / staying[6] / "inside" / "2021_05_04_120003.png"));
    EXPECT_FALSE(fs::exists(cache() / (std::string(unused) + ".png")));
}

// A cache folder that is a link leads to another folder: nothing there is
// touched, even files named as cached pictures.
TEST_F(ClearCacheTest, ACacheFolderThatIsALinkIsNotCleared)
{
    const fs::path elsewhere = dir_->path() / "documents";
    // The real cache is moved and a link put in its place, so the folder behind the link still
    // holds files that an ordinary clearing would remove.
    fs::rename(cache(), elsewhere);
    writeBytes(elsewhere / "thesis.txt", "chapter one");
    fs::create_directory_symlink(elsewhere, cache());
    const auto before = filesIn(elsewhere);
    testing::internal::CaptureStderr();
    tk::call({"clearCache"});
    const std::string errors = testing::internal::GetCapturedStderr();
    // Said on stderr and on the screen.
    ASSERT_EQ(messages().size(), 1u);
    for (const std::string &said : {errors, messages()[0]}) {
        EXPECT_NE(said.find(cache().string() + " is a link"), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was deleted"), std::string::npos) << said;
    }
    EXPECT_EQ(filesIn(elsewhere), before);
}

TEST_F(ClearCacheTest, AnUnreadableNoteStopsItBeforeAnythingIsDeleted)
{
    // The list is never closed, so what the note names cannot be known. Taking it as naming
    // nothing would count pictures it may need as unused, so the clearing must stop altogether.
    writeBytes(dir_->path() / "notes" / "broken.scrvlt", "<images>\n[['./res/cache_images_/x', '1.0'\n</images>");
    testing::internal::CaptureStderr();
    tk::call({"clearCache"});
    const std::string errors = testing::internal::GetCapturedStderr();
    // Said on stderr and on the screen, once each.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    ASSERT_EQ(messages().size(), 1u);
    for (const std::string &said : {errors, messages()[0]}) {
        EXPECT_NE(said.find((dir_->path() / "notes" / "broken.scrvlt").string()), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was deleted"), std::string::npos) << said;
    }
    EXPECT_EQ(filesIn(cache()), all_);
}

// With no notes to read, the whole cache would look unused, so a notes folder that is not there
// must count as an error and not as an empty one.
TEST_F(ClearCacheTest, WithoutANotesFolderNothingIsDeleted)
{
    fs::remove_all(dir_->path() / "notes");
    testing::internal::CaptureStderr();
    tk::call({"clearCache"});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("there is no notes folder " + (dir_->path() / "notes").string() + "; nothing was deleted"),
              std::string::npos)
        << errors;
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(filesIn(cache()), all_);
}

// It works on the files alone: the open note's list stays, while the file
// of a picture that no saved note names yet goes.
TEST_F(ClearCacheTest, KeepsThePicturesOfTheNoteOnScreenAndChangesNothingOfIt)
{
    // Neither stamp is named by a saved note. The two files differ only in that one is loaded into
    // the window, so the window's hold on it is what saves it. The local unused hides the constant
    // of that name.
    const std::string shown = "2021_06_01_080000", unused = "2021_06_01_080001";
    pattern(20, 20).pngsave((cache() / (shown + ".png")).c_str());
    pattern(20, 20).pngsave((cache() / (unused + ".png")).c_str());
    embedNotePictures(noteWindow(), loadNotePictures({{"./res/cache_images_/" + shown, "1.0", "image1"}}));
    const auto before = noteWindow().pictures.entries;
    tk::call({"clearCache"});
    EXPECT_EQ(noteWindow().pictures.entries, before);
    EXPECT_EQ(noteWindow().pictures.photos.size(), 1u);
    EXPECT_TRUE(fs::exists(cache() / (shown + ".png")));
    EXPECT_FALSE(fs::exists(cache() / (unused + ".png")));
}

// What goes, goes to the trash, where the user can have it back: the file
// whole, and the trash's note of where it came from. One message says how
// many went and where.
TEST_F(ClearCacheTest, RemovedPicturesGoToTheTrashAndOneMessageSaysSo)
{
    tk::call({"clearCache"});
    // Listed by date, which is also the sorted order that trashed() returns.
    const std::vector<fs::path> gone{std::string(onlyOutside) + ".png", std::string(unused) + ".png"};
    EXPECT_EQ(trashed(), gone);
    for (const fs::path &name : gone) {
        EXPECT_EQ(readBytes(trash_ / "Trash" / "files" / name), "x") << name;
        const std::string info = readBytes(trash_ / "Trash" / "info" / (name.string() + ".trashinfo"));
        // The temporary folder may itself be reached through a link, and the path recorded is the
        // resolved one, hence canonical.
        EXPECT_NE(info.find("Path=" + (fs::canonical(cache()) / name).string()), std::string::npos) << info;
        EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
    }
    EXPECT_EQ(messages(), std::vector<std::string>{"Moved 2 unused pictures from the picture cache to the trash."});
}

// Notes in folders below the notes folder, however deep, keep their
// pictures too.
TEST_F(ClearCacheTest, NotesInFoldersBelowTheNotesFolderKeepTheirPictures)
{
    fs::create_directories(dir_->path() / "notes" / "work" / "2026");
    // A folder whose name starts with a full stop is searched like the others. The two notes name
    // the very pictures that would otherwise go, so nothing is left to remove.
    fs::create_directories(dir_->path() / "notes" / ".archive");
    writeBytes(dir_->path() / "notes" / "work" / "2026" / "c.scrvlt", noteNaming({cached(unused)}));
    writeBytes(dir_->path() / "notes" / ".archive" / "d.scrvlt", noteNaming({cached(onlyOutside)}));
    tk::call({"clearCache"});
    EXPECT_EQ(filesIn(cache()), all_);
    EXPECT_TRUE(trashed().empty());
    EXPECT_EQ(messages(), std::vector<std::string>{"The picture cache holds no unused pictures; nothing was removed."});
}

// A picture that a note window holds stays, whether that window is this one
// or another: the holds are per open file, so this process's own hold
// stands for another window's.
TEST_F(ClearCacheTest, PicturesThatANoteWindowHoldsStay)
{
    // The hold lasts as long as this variable, so it must outlive the clearing. Of the two unused
    // pictures one is held, which leaves one to move and one to report as having stayed.
    const platform::FileHold held = platform::holdFile(cache() / (std::string(unused) + ".png"));
    tk::call({"clearCache"});
    EXPECT_TRUE(fs::exists(cache() / (std::string(unused) + ".png")));
    EXPECT_EQ(trashed(), std::vector<fs::path>{std::string(onlyOutside) + ".png"});
    EXPECT_EQ(messages(), std::vector<std::string>{"Moved 1 unused picture from the picture cache to the trash. "
                                                   "1 picture that open notes show stayed."});
}

// ---- sharing and the budget ---------------------------------------------------

// A picture that a note names many times is decoded once: every embedding
// shows the one photo, which goes, and lets its file go, with the last.
TEST_F(PictureTest, APictureNamedManyTimesIsDecodedOnce)
{
    pattern(30, 20).pngsave((cache() / "shared.png").c_str());
    std::vector<PictureEntry> entries;
    // The names differ while the stem is the same, so sharing has to go by the file and not by the
    // embedded name.
    for (int i = 1; i <= 40; ++i) entries.push_back({"./res/cache_images_/shared", "1.0", "image" + std::to_string(i)});
    const size_t photosBefore = tk::call({"image", "names"}).elements().size();
    embedNotePictures(noteWindow(), loadNotePictures(entries));
    ASSERT_EQ(noteWindow().pictures.photos.size(), 40u);
    // The list has one photo per entry, repeated where a file is shared: 40 elements, but one
    // distinct name.
    EXPECT_EQ(std::set<std::string>(noteWindow().pictures.photos.begin(), noteWindow().pictures.photos.end()).size(), 1u);
    EXPECT_EQ(tk::call({"image", "names"}).elements().size(), photosBefore + 1);
    EXPECT_EQ(platform::loadedPictureFiles(), 1u);
    EXPECT_EQ(strings(tk::call({widgets::notes, "dump", "-image", "1.0", "end"})).size(), 40u * 3);
    // An empty removal step: the call reports whether the file was free to go, while the file
    // itself stays on disk.
    const auto noRemoval = [] {};
    EXPECT_EQ(platform::removeUnlessHeld(cache() / "shared.png", noRemoval), platform::Removal::held);

    // Embedding an empty set replaces the pictures shown before. With the last of the 40 gone, the
    // photo is deleted and its hold ends, so the next check finds the file free.
    embedNotePictures(noteWindow(), loadNotePictures({}));
    EXPECT_EQ(tk::call({"image", "names"}).elements().size(), photosBefore);
    EXPECT_EQ(platform::loadedPictureFiles(), 0u);
    EXPECT_EQ(platform::removeUnlessHeld(cache() / "shared.png", noRemoval), platform::Removal::removed);
}

// The pictures of a note may take 64 megapixels together, counted from
// their headers before any is decoded, a file named twice once. Beyond that
// they show as placeholders; the note opens, and its picture list, so also
// its file, keeps every entry.
TEST_F(PictureTest, PicturesBeyondTheBudgetShowAsPlaceholdersAndLoseNothing)
{
    // 4096 x 4096 is 16,777,216 pixels. Three files take 50,331,648, and a fourth would bring
    // 67,108,864, which is over 64 million.
    const int side = 4096;  // 16.8 megapixels: three fit, a fourth does not
    const vips::VImage big = vips::VImage::black(side, side).cast(VIPS_FORMAT_UCHAR);
    for (const char *name : {"a", "b", "c", "d", "e"}) big.pngsave((cache() / (std::string(name) + ".png")).c_str());
    pattern(30, 20).pngsave((cache() / "small.png").c_str());
    std::vector<PictureEntry> entries;
    // The second "a" costs nothing, so a, b and c fit and d does not. A refused picture uses none
    // of the budget: small, with its 600 pixels, still fits after d, and e is refused again.
    for (const char *name : {"a", "b", "a", "c", "d", "small", "e"})
        entries.push_back({std::string("./res/cache_images_/") + name, "1.0", "image" + std::to_string(entries.size() + 1)});
    testing::internal::CaptureStderr();
    embedNotePictures(noteWindow(), loadNotePictures(entries));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(noteWindow().pictures.entries, entries);
    ASSERT_EQ(noteWindow().pictures.photos.size(), entries.size());
    const auto width = [](const std::string &photo) { return tk::call({"image", "width", photo}).toInt(); };
    // In the order of the entries: 4096 for the decoded big ones, 48 for the placeholders of d and
    // e, and 30 for small between them.
    const std::vector<long long> widths{side, side, side, side, 48, 30, 48};
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(width(noteWindow().pictures.photos[i]), widths[i]) << entries[i].stem;
    EXPECT_EQ(platform::loadedPictureFiles(), 4u);  // a, b, c and small
    // The pictures over the budget share one line, which gives their number and the first file,
    // whereas unreadable files are reported one by one.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("(2 of them, the first " + (cache() / "d.png").string() + ")"), std::string::npos) << errors;
    // Saved, the note names every picture as before.
    keepPictureListUpToDate(noteWindow());
    // The upkeep drops entries whose picture is no longer in the text. Placeholders are embedded
    // under their entries' names, so they pass this check and are written back on saving.
    EXPECT_EQ(noteWindow().pictures.entries.size(), entries.size());
    const std::string saved = writeNoteText(noteWindow());
    for (const PictureEntry &entry : entries) EXPECT_NE(saved.find("'" + entry.stem + "'"), std::string::npos);
}
