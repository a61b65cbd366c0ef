// Installing: where the program directory is, the installed program in a
// read-only prefix, the portable folder started from elsewhere, the
// desktop's files and the Debian package.
#include "app/buttons.hpp"
#include "app/program_directory.hpp"
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>

namespace fs = std::filesystem;

namespace {

// A scratch folder, removed (write bits given back first) when done.
struct ScratchFolder {
    // The folder exists as soon as the object does, and goes when the object leaves its scope,
    // also when a failed ASSERT returns early from the test. Programs started inside it must have
    // ended by then, so the tests keep them in inner blocks.
    ScratchFolder()
    {
        std::random_device seed;
        // The random number keeps runs that go on at the same time apart. A clash would go
        // unnoticed, since create_directories accepts a folder that is already there.
        path = fs::temp_directory_path() / ("scrivlet-install-" + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~ScratchFolder()
    {
        // A test may have taken the write bits from a whole prefix. Without them on the folders, a
        // user other than root cannot delete what lies inside, and remove_all would stop there.
        shell("chmod -R u+w " + shellQuote(path.string()) + " 2>/dev/null");
        // The overload with an error code is used because an exception leaving a destructor would
        // end the whole test run.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// ---- which layout the executable sits in -----------------------------------

TEST(ProgramPlacesTest, LayoutFollowsWhatSitsBesideTheExecutable)
{
    const ScratchFolder scratch;
    const fs::path &root = scratch.path;
    fs::create_directories(root / "portable" / "res" / "images");
    fs::create_directories(root / "prefix" / "bin");
    fs::create_directories(root / "prefix" / "share" / "scrivlet" / "res" / "images");
    // An installation's bin/ beside a stray res/images: the folder wins.
    fs::create_directories(root / "both" / "bin" / "res" / "images");
    fs::create_directories(root / "both" / "share" / "scrivlet" / "res" / "images");
    // Here share/scrivlet exists but holds no res/images, so it does not count as an installation.
    // With nothing beside the executable either, the working directory layout is left, and both
    // paths stay empty.
    fs::create_directories(root / "bare" / "bin");
    fs::create_directories(root / "bare" / "share" / "scrivlet");
    // This path is not created here. The check at the end of the loop relies on that to show that
    // finding the places makes no folder.
    const fs::path userData = root / "home" / ".local" / "share" / "scrivlet";

    // For a portable program both paths are the executable's own folder. For an installed one they
    // part: prefix/bin gives the user's folder as the directory to work in, while the resources
    // come from prefix/share/scrivlet.
    const struct {
        fs::path executableFolder;
        ProgramLayout layout;
        fs::path directory, resources;
    } cases[] = {
        {root / "portable", ProgramLayout::portable, root / "portable", root / "portable"},
        {root / "prefix" / "bin", ProgramLayout::installed, userData, root / "prefix" / "share" / "scrivlet"},
        {root / "both" / "bin", ProgramLayout::portable, root / "both" / "bin", root / "both" / "bin"},
        {root / "bare" / "bin", ProgramLayout::workingDirectory, {}, {}},
    };
    for (const auto &c : cases) {
        // Counts the calls of the function that names the user's folder, afresh for each row:
        // prefix/bin must ask once, the other three rows not at all.
        int asked = 0;
        const ProgramPlaces places = findProgramPlaces(c.executableFolder, [&] {
            ++asked;
            return userData;
        });
        EXPECT_EQ(places.layout, c.layout) << c.executableFolder;
        EXPECT_EQ(places.directory, c.directory) << c.executableFolder;
        EXPECT_EQ(places.resources, c.resources) << c.executableFolder;
        // Only an installed program has a user's folder to find.
        EXPECT_EQ(asked, c.layout == ProgramLayout::installed ? 1 : 0) << c.executableFolder;
        EXPECT_FALSE(fs::exists(userData));
    }
}

// ---- the real program, installed and portable --------------------------------


// Waits for the visible window titled exactly `title`, activates it and
// types `text` followed by Return.
bool answerDialog(const std::string &title, const std::string &text)
{
    // xdotool takes the name as a regular expression, so the anchors matter: without them the
    // title " " would match every window with a space in its title. The title is not escaped and
    // must hold no special characters of its own.
    const std::string search = "xdotool search --onlyvisible --name " + shellQuote("^" + title + "$") + " 2>/dev/null";
    std::string id;
    // The window may appear late, so the search is repeated until it gives an id. Should several
    // windows match, the first one is taken.
    if (!waitUntil([&] { return !(id = shell(search + " | head -n1")).empty(); })) return false;
    // With --sync the command returns only once the window is active. Keys sent earlier would land
    // in whichever window had the focus.
    shell("xdotool windowactivate --sync " + id + " 2>/dev/null");
    // With an empty text only Return is sent, which is how a plain confirmation is answered.
    if (!text.empty()) shell("xdotool type --delay 10 " + shellQuote(text));
    shell("xdotool key Return");
    // The answer counts as taken when no visible window has the title any more. A dialog that
    // stays open therefore gives false after the wait, and the caller's ASSERT ends the test.
    return waitUntil([&] { return shell(search).empty(); });
}

// The open and save-as confirmations are titled " ".
bool dismissConfirmation() { return answerDialog(" ", ""); }

std::string processLink(pid_t pid, const char *what)
{
    // If the process has ended or the link cannot be read, the result is an empty string, so the
    // caller's comparison fails with a readable message and no exception is thrown.
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/" + what, error).string();
}

bool mapsFile(pid_t pid, const fs::path &file)
{
    // The kernel lists a loaded shared library here by its full path. This shows which copy the
    // process really uses, where a check that the file exists would not.
    return readBytes("/proc/" + std::to_string(pid) + "/maps").find(file.string()) != std::string::npos;
}

// Every file and folder under `root` with its permission bits and bytes.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    // The keys are paths relative to the root in sorted order, so two snapshots of one tree
    // compare with ==. Owners and time stamps are not part of them.
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        // The bits are written as a decimal number: a file with mode 0444 begins with "292 ",
        // followed by its bytes, and a folder with mode 0555 becomes "365 folder". A changed mode
        // thus shows up just like changed contents.
        const std::string mode = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
        entries[fs::relative(entry.path(), root).string()] =
            mode + (entry.is_regular_file() ? " " + readBytes(entry.path()) : " folder");
    }
    return entries;
}

std::vector<std::string> listed(const fs::path &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that does not exist gives an empty list because of the error code. Callers can
    // therefore poll a folder which the program has yet to create.
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory entries come in no fixed order; sorting lets a caller compare the list with a
    // literal one.
    std::sort(names.begin(), names.end());
    return names;
}

void install(const fs::path &prefix)
{
    // Starts as a failure, so that only a reported exit status of 0 passes.
    int code = -1;
    const std::string output = shell(shellQuote(SCRIVLET_CMAKE) + " --install " + shellQuote(SCRIVLET_BINARY_DIR) +
                                         " --prefix " + shellQuote(prefix.string()) + " 2>&1",
                                     &code);
    // A failed ASSERT returns only from this function. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or their test would go on with a missing or partial installation.
    ASSERT_EQ(code, 0) << output;
}

// A note that opens, with a line of text.
constexpr const char *noteBytes = "<content>\nfrom elsewhere\n\n</content>\n\n";

// Hands `folder` and everything in it to `user`.
void giveTo(const fs::path &folder, uid_t user, gid_t group)
{
    // Giving files to another user takes root's rights, so this is called only when the tests run
    // as root.
    shell("chown -R " + std::to_string(user) + ":" + std::to_string(group) + " " + shellQuote(folder.string()));
}

// An installed program runs from a read-only, moved prefix for a user with
// an empty home, started from an unrelated folder on a note named by a
// relative path. As root, whom mode bits do not stop, the program runs as
// an unprivileged user; the prefix is compared before and after in any case.
TEST(InstalledProgram, RunsFromAReadOnlyMovedPrefixAndKeepsItsFilesInTheUsersFolder)
{
    const ScratchFolder scratch;
    // Installed under one name and renamed afterwards: a path fixed at installation time would
    // point to "staged", which no longer exists when the program starts.
    ASSERT_NO_FATAL_FAILURE(install(scratch.path / "staged"));
    const fs::path prefix = scratch.path / "prefix";
    fs::rename(scratch.path / "staged", prefix);  // the installation moved as a whole
    shell("chmod -R a-w " + shellQuote(prefix.string()));
    // Taken after the write bits are gone, since the mode bits are part of the snapshot.
    const auto before = snapshot(prefix);

    const fs::path home = scratch.path / "home";
    const fs::path elsewhere = scratch.path / "elsewhere";
    fs::create_directories(home);
    fs::create_directories(elsewhere / "sub");
    writeBytes(elsewhere / "sub" / "n.scrvlt", noteBytes);
    fs::copy_file(SCRIVLET_SOURCE_DIR "/res/images/icons/iconx32.png", elsewhere / "picture.png");
    const fs::path userFolder = home / ".local" / "share" / "scrivlet";

    std::vector<std::string> asUser;
    // By now both folders hold all their files. Ownership is handed over last, because files
    // written afterwards would belong to root and the unprivileged program could not save the
    // note.
    if (geteuid() == 0) {
        const uid_t nobody = 65534;
        giveTo(home, nobody, nobody);
        giveTo(elsewhere, nobody, nobody);
        // setpriv replaces itself with the program, so the process id stays the same and the later
        // looks into /proc see the program itself.
        asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    // The expected data folder is HOME/.local/share/scrivlet. The XDG rules give that place only
    // while XDG_DATA_HOME is unset or empty.
    const std::vector<std::string> environment{"HOME=" + home.string(), "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};
    auto command = [&](std::vector<std::string> args) {
        std::vector<std::string> words = asUser;
        words.push_back((prefix / "bin" / "scrivlet").string());
        words.insert(words.end(), args.begin(), args.end());
        return words;
    };

    {
        Program program(command({"sub/n.scrvlt"}), elsewhere, environment);
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.errors();
        ASSERT_TRUE(dismissConfirmation()) << program.errors();
        // It works in the user's folder by absolute paths; its working
        // directory stays where it was started.
        EXPECT_EQ(processLink(program.pid(), "cwd"), elsewhere.string());
        // Both folders must be there once the opened note has been confirmed, so nothing waits for
        // them here.
        for (const char *folder : {"notes", "res/cache_images_"}) {
            struct stat status {};
            ASSERT_EQ(stat((userFolder / folder).c_str(), &status), 0) << folder;
            EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
            // The mask also takes in the set-id and sticky bits: exactly rwx for the owner, and
            // nothing else, passes.
            EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
        }
        // The second string is the window's class. The desktop entry's StartupWMClass has the same
        // value, by which a launcher matches the window to its entry, so the two must change
        // together.
        EXPECT_EQ(shell("xprop -id " + window + " WM_CLASS"), "WM_CLASS(STRING) = \"window\", \"Scrivlet\"");

        // A picture goes to the user's cache through the moved module, and
        // the note, bound to the path it was named by, is saved with it.
        clickIn(window, imageButtons.back().path);
        ASSERT_TRUE(answerDialog("Choose an Image:", (elsewhere / "picture.png").string()))
            << program.errors();
        // Copying into the cache goes on after the dialog has closed, hence the wait. Exactly one
        // file is expected, as the home was empty before.
        EXPECT_TRUE(waitUntil([&] { return listed(userFolder / "res" / "cache_images_").size() == 1; }))
            << program.errors();
        EXPECT_TRUE(mapsFile(program.pid(), prefix / "lib" / "scrivlet" / "libscrivlet-pictures.so"));
        // No save key is pressed, so the write has to come from autosave. The entry's path begins
        // with "./res/cache_images_/" although the picture lies under the user's folder and not
        // under the working directory.
        EXPECT_TRUE(waitUntil([&] {
            return readBytes(elsewhere / "sub" / "n.scrvlt").find("'./res/cache_images_/") != std::string::npos;
        })) << readBytes(elsewhere / "sub" / "n.scrvlt");
        EXPECT_TRUE(program.running()) << program.errors();
    }
    {
        // A new note saved as: the dialog starts in the user's notes folder.
        Program program(command({}), elsewhere, environment);
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.errors();
        clickIn(window, widgets::notes);
        shell("xdotool type --delay 20 'kept at home'");
        shell("xdotool key ctrl+s");
        // Only a bare file name is typed, which the dialog completes with the folder it shows.
        // Finding the file in the user's notes folder below proves where the dialog started.
        ASSERT_TRUE(answerDialog("Save your note:", "fresh.scrvlt")) << program.errors();
        ASSERT_TRUE(dismissConfirmation()) << program.errors();
        // Read once, without waiting: the file must be complete by the time the confirmation can
        // be dismissed.
        EXPECT_NE(readBytes(userFolder / "notes" / "fresh.scrvlt").find("kept at home"), std::string::npos)
            << program.errors();
        EXPECT_EQ(program.errors(), "");
    }
    // The two dot files hold the output of the started program, the other two were put there
    // above. A further name would mean that the program wrote into the folder it was started from.
    EXPECT_EQ(listed(elsewhere), (std::vector<std::string>{".stderr", ".stdout", "picture.png", "sub"}));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print the bytes of the
    // installed files.
    EXPECT_TRUE(snapshot(prefix) == before) << "the installation changed";
}

// The portable folder, started from an unrelated folder: the folder is the
// program directory, and nothing goes to the user's data folder.
TEST(PortableProgram, StartedFromElsewhereUsesItsOwnFolder)
{
    const ScratchFolder scratch;
    // The copy lies outside the scratch folder, so the test removes it itself at the end.
    const fs::path folder = copyProgramDirectory();
    const fs::path home = scratch.path / "home";
    const fs::path elsewhere = scratch.path / "elsewhere";
    fs::create_directories(home);
    fs::create_directories(elsewhere / "sub");
    writeBytes(elsewhere / "sub" / "n.scrvlt", noteBytes);
    {
        Program program({(folder / "scrivlet").string(), "sub/n.scrvlt"}, elsewhere,
                        {"HOME=" + home.string(), "XDG_DATA_HOME"});
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.errors();
        ASSERT_TRUE(dismissConfirmation()) << program.errors();
        EXPECT_EQ(processLink(program.pid(), "cwd"), elsewhere.string());
        clickIn(window, widgets::notes);
        // The cursor has to be at the end before typing. The note's text is "from elsewhere",
        // since the blank line before the closing marker is not part of it, and so " and back"
        // joins it on the same line.
        shell("xdotool key ctrl+End");
        shell("xdotool type --delay 20 ' and back'");
        // Nothing asks for a save here either; the wait ends when autosave has written the typed
        // words to the note.
        EXPECT_TRUE(waitUntil([&] {
            return readBytes(elsewhere / "sub" / "n.scrvlt").find("from elsewhere and back") != std::string::npos;
        })) << readBytes(elsewhere / "sub" / "n.scrvlt") << program.errors();
        EXPECT_EQ(program.errors(), "");
    }
    EXPECT_FALSE(fs::exists(home / ".local" / "share" / "scrivlet"));
    fs::remove_all(folder);
}

// ---- the desktop's files -------------------------------------------------------

TEST(DesktopFiles, ValidateAndGiveNotesATypeOfTheirOwn)
{
    const ScratchFolder scratch;
    const fs::path prefix = scratch.path / "prefix";
    ASSERT_NO_FATAL_FAILURE(install(prefix));
    const fs::path share = prefix / "share";
    const std::string id = SCRIVLET_APP_ID;

    int code = -1;
    std::string output = shell("desktop-file-validate " + shellQuote((share / "applications" / (id + ".desktop")).string()) +
                               " 2>&1", &code);
    EXPECT_EQ(code, 0) << output;
    // The validator also prints warnings and hints that leave its exit status at 0, so its output
    // must be empty as well.
    EXPECT_EQ(output, "");
    // With --no-net the check does not try to reach the web addresses in the metadata, so the
    // result does not depend on a connection.
    output = shell("appstreamcli validate --no-net " +
                   shellQuote((share / "metainfo" / (id + ".metainfo.xml")).string()) + " 2>&1", &code);
    EXPECT_EQ(code, 0) << output;

    const std::string entry = readBytes(share / "applications" / (id + ".desktop"));
    const std::vector<std::string> lines{"Exec=scrivlet %f", "Icon=" + id, "Categories=Utility;",
                                         "MimeType=" SCRIVLET_NOTE_MIME_TYPE ";", "StartupWMClass=Scrivlet",
                                         // the launcher's menu: one group per action, each with its command
                                         "Actions=new-note;show-all-notes;hide-all-notes;",
                                         "[Desktop Action new-note]\nName=New Note\nExec=scrivlet",
                                         "[Desktop Action show-all-notes]\nName=Show All Notes\nExec=scrivlet --show-all",
                                         "[Desktop Action hide-all-notes]\nName=Hide All Notes\nExec=scrivlet --hide-all"};
    // Each text must fill whole lines, as it is searched with a line end on both sides.
    // "Exec=scrivlet" at the end of the new-note group is therefore not met by "Exec=scrivlet %f",
    // and the texts of several lines also fix the order within their group.
    for (const std::string &line : lines)
        EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line;
    for (const char *size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
        const fs::path icon = share / "icons" / "hicolor" / size / "apps" / (id + ".png");
        std::string dimensions = size;
        // The tool named file writes sizes with spaces, so "16x16" becomes "16 x 16". Reading the
        // size from the image finds a picture installed in the wrong folder.
        dimensions.replace(dimensions.find('x'), 1, " x ");
        EXPECT_NE(shell("file -b " + shellQuote(icon.string())).find("PNG image data, " + dimensions), std::string::npos)
            << icon;
    }
    EXPECT_TRUE(fs::is_regular_file(share / "icons" / "hicolor" / "scalable" / "apps" / (id + ".svg")));

    // Builds the type database from the installed package description. Without it the queries
    // below would not know the note's type.
    output = shell("update-mime-database " + shellQuote((share / "mime").string()) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << output;
    // By name, and by the first line alone.
    writeBytes(scratch.path / "a.scrvlt", noteBytes);
    // The same bytes under a name without an extension, so that only the contents can tell the
    // type.
    writeBytes(scratch.path / "unnamed", noteBytes);
    writeBytes(scratch.path / "other.txt", "just text\n");
    // The settings hold for the one command. The user's data folder is pointed at a path that does
    // not exist, so types registered there do not count; the installed share folder comes first
    // and /usr/share supplies ordinary types such as text/plain. The desktop's name is emptied, so
    // that it plays no part.
    const std::string query = "XDG_DATA_HOME=" + shellQuote((scratch.path / "nothing").string()) +
                              " XDG_DATA_DIRS=" + shellQuote(share.string() + ":/usr/share") +
                              " XDG_CURRENT_DESKTOP= xdg-mime query filetype ";
    EXPECT_EQ(shell(query + shellQuote((scratch.path / "a.scrvlt").string())), SCRIVLET_NOTE_MIME_TYPE);
    EXPECT_EQ(shell(query + shellQuote((scratch.path / "unnamed").string())), SCRIVLET_NOTE_MIME_TYPE);
    // The counter-check: an ordinary text file must not be taken for a note.
    EXPECT_EQ(shell(query + shellQuote((scratch.path / "other.txt").string())), "text/plain");
}

// ---- the Debian package ----------------------------------------------------------

TEST(DebianPackage, HoldsTheInstalledFilesAndNamesItsLibraries)
{
    const ScratchFolder scratch;
    int code = -1;
    std::string output = shell("cd " + shellQuote(scratch.path.string()) + " && " + shellQuote(SCRIVLET_CPACK) +
                                   " -G DEB --config " + shellQuote(SCRIVLET_BINARY_DIR "/CPackConfig.cmake") +
                                   " -B " + shellQuote(scratch.path.string()) + " 2>&1",
                               &code);
    ASSERT_EQ(code, 0) << output;
    // The name contains the version and a fixed architecture, so the test passes only where the
    // package is built for amd64.
    const fs::path package = scratch.path / ("scrivlet_" SCRIVLET_VERSION "_amd64.deb");
    ASSERT_TRUE(fs::is_regular_file(package)) << output;

    const std::string files = shell("dpkg-deb -c " + shellQuote(package.string()));
    const std::string id = SCRIVLET_APP_ID;
    const std::vector<std::string> expected{"./usr/bin/scrivlet", "./usr/lib/scrivlet/libscrivlet-pictures.so",
          "./usr/lib/scrivlet/libscrivlet-portal.so", "./usr/lib/scrivlet/libscrivlet-wayland.so",
          "./usr/share/scrivlet/help.html",
          "./usr/share/scrivlet/res/images/icons/iconx32.png", "./usr/share/scrivlet/res/images/iconsetx20/photo1.png",
          "./usr/share/applications/" + id + ".desktop", "./usr/share/icons/hicolor/48x48/apps/" + id + ".png",
          "./usr/share/icons/hicolor/scalable/apps/" + id + ".svg", "./usr/share/mime/packages/" + id + ".xml",
          "./usr/share/metainfo/" + id + ".metainfo.xml"};
    // The listing ends each line with the path. The space before and the line end after it make
    // the whole path count, so "./usr/bin/scrivlet" is not met by a longer name that begins the
    // same way.
    for (const std::string &file : expected)
        EXPECT_NE(files.find(" " + file + "\n"), std::string::npos) << file << "\n" << files;

    const std::string depends = shell("dpkg-deb -f " + shellQuote(package.string()) + " Depends");
    // Names are searched as parts of the field: "libicu" stands without a number because that
    // package's name changes with the library's version.
    for (const char *library : {"libtk8.6", "libvips42", "libx11-6", "libicu", "libxxf86vm1", "libwayland-client0",
                                "libsm6", "libice6", "libxrandr2"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // A field that the package lacks gives no output, which fails here.
    for (const char *field : {"Maintainer", "Section", "Description"})
        EXPECT_NE(shell("dpkg-deb -f " + shellQuote(package.string()) + " " + field), "") << field;
}

}  // namespace
