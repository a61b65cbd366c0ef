// The desktop's file chooser: the open, save-as and picture dialogs go to
// the desktop portal when one answers on the session bus (here a stand-in
// portal on a bus of the test's own), and to the toolkit's dialog when
// there is none or it fails.
#include "note/note_window.hpp"
#include "note/themes.hpp"
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Call = std::map<std::string, std::string>;

// A session bus and a stand-in portal on it, both the test's own.
class PortalTest : public NoteWindowTest {
protected:
    // The bus and the portal come up before the base fixture, so whatever that one starts already
    // finds DBUS_SESSION_BUS_ADDRESS pointing at the test's bus. An ASSERT that fails here leaves
    // only SetUp; TearDown still runs and has to cope with a half-built state.
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // tests of one process apart: the second test of process 4711 gets
        // "scrivlet-portal-4711-2".
        portalDir_ = fs::temp_directory_path() / ("scrivlet-portal-" + std::to_string(getpid()) + "-" +
                                                  std::to_string(++instances_));
        fs::create_directories(portalDir_);
        // A bus that starts no services of the machine's: only the stand-in
        // portal is on it.
        writeBytes(portalDir_ / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                       portalDir_.string() +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Both prints go to descriptor 1, so shell returns the address on the first line and the
        // process id on the second. --fork lets the command return while the daemon runs on.
        const std::string daemon = shell("dbus-daemon --config-file=" + shellQuote((portalDir_ / "bus.conf").string()) +
                                         " --fork --nopidfile --print-address=1 --print-pid=1");
        std::istringstream lines(daemon);
        std::string address, pid;
        std::getline(lines, address);
        std::getline(lines, pid);
        // A daemon that did not start leaves no address. Stopping here keeps std::stoi from
        // throwing on an empty process id.
        ASSERT_FALSE(address.empty()) << daemon;
        busPid_ = std::stoi(pid);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The answer file is there before the portal starts, so a call that comes before a test
        // sets its own answer counts as cancelled (response 1).
        answer(R"({"response": 1})");
        // The portal runs in the background and `echo $!` reports its process id. Its own output
        // goes to the log, which keeps it out of the text std::stoi reads and gives the assertion
        // below something to show.
        portalPid_ = std::stoi(shell("/usr/bin/python3 " + shellQuote(SCRIVLET_SOURCE_DIR "/tests/support/stand_in_portal.py") +
                                     " " + shellQuote(portalDir_.string()) + " >" +
                                     shellQuote((portalDir_ / "log").string()) + " 2>&1 & echo $!"));
        // The process id is known before the portal can take calls. The "ready" file marks the
        // moment it can; a call made earlier might find no portal and go to the toolkit's dialog.
        ASSERT_TRUE(waitUntil([&] { return fs::exists(portalDir_ / "ready"); }, std::chrono::seconds(30)))
            << readBytes(portalDir_ / "log");

        NoteWindowTest::SetUp();
        // The toolkit's dialogs and message boxes must not show; they say
        // when they are asked for.
        tk::evalConstant("set ::toolkitDialogs {}; set ::messages {}; set ::messageAnswer ok\n"
                         "proc tk_getOpenFile args {lappend ::toolkitDialogs $args; return {}}\n"
                         "proc tk_getSaveFile args {lappend ::toolkitDialogs $args; return {}}\n"
                         "proc tk_messageBox args {lappend ::messages $args; return $::messageAnswer}");
        // Absolute, because the file URIs made from it and the folder the portal is told both need
        // a full path.
        notes_ = fs::absolute(dir_->path() / "notes");
    }

    // Takes down in the reverse order of SetUp: the note window first, while its bus and portal
    // are still alive, then the portal, then the bus.
    void TearDown() override
    {
        NoteWindowTest::TearDown();
        // The check matters: kill with -1 would signal every process this user may signal, and -1
        // is what the field holds when SetUp stopped early.
        if (portalPid_ > 0) kill(portalPid_, SIGTERM);
        if (busPid_ > 0) kill(busPid_, SIGTERM);
        // The program test at the end of this file runs in the same process and requires the
        // variable to be unset.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::error_code ignored;
        fs::remove_all(portalDir_, ignored);
    }

    // How the stand-in answers the next call.
    void answer(const std::string &json) const { writeBytes(portalDir_ / "answer", json); }
    void choose(const fs::path &file) const
    {
        // Response 0 means the user chose. An answer stays in force until the next one is written,
        // so one choose can serve several dialogs.
        answer(R"({"response": 0, "uris": [")" + uri(file) + R"("]})");
    }
    static std::string uri(const fs::path &file)
    {
        // The portal hands out file URIs, with reserved characters escaped.
        std::string text = "file://";
        // The bytes are taken unsigned: isalnum is undefined for negative values, and a byte such
        // as 0xC3 must print as "%C3". A space becomes "%20" and "#" becomes "%23", while "/"
        // stays so that the path keeps its parts.
        for (unsigned char c : file.string()) {
            if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos)
                text += static_cast<char>(c);
            else {
                // Room for the percent sign, two hex digits and the terminating null.
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                text += escaped;
            }
        }
        return text;
    }

    // The calls the stand-in portal received, in order.
    std::vector<Call> calls() const
    {
        std::vector<Call> result;
        // Call files are numbered from 1 without gaps, so the first missing number ends the list.
        // They pile up over a whole test, and a later calls() returns the earlier ones too.
        for (int n = 1; fs::exists(portalDir_ / ("call." + std::to_string(n))); ++n) {
            std::istringstream lines(readBytes(portalDir_ / ("call." + std::to_string(n))));
            Call call;
            for (std::string line; std::getline(lines, line);) {
                // Only the first tab separates name from value; further tabs belong to the value.
                const size_t tab = line.find('\t');
                call[line.substr(0, tab)] = line.substr(tab + 1);
            }
            result.push_back(call);
        }
        return result;
    }

    // The parent window in the form the portal expects for X11: "x11:" and the id in hex without a
    // prefix. Tk's "0x3a00007" is read with base 16, which accepts the "0x", and comes out as
    // "x11:3a00007".
    static std::string portalParent()
    {
        const std::string frame = tk::call({"wm", "frame", widgets::window}).str();
        std::ostringstream id;
        id << "x11:" << std::hex << std::stoul(frame, nullptr, 16);
        return id.str();
    }

    // Each element is the whole argument list of one dialog call, so the size is the number of
    // dialogs asked for.
    static std::vector<std::string> toolkitDialogs() { return strings(tk::call({"set", "::toolkitDialogs"})); }
    static std::vector<std::string> messages() { return strings(tk::call({"set", "::messages"})); }

    fs::path portalDir_;
    fs::path notes_;
    // Both process ids stay at -1 until their process has started; TearDown signals only positive
    // ones.
    int busPid_ = -1;
    int portalPid_ = -1;
    // Static, because the test framework builds a new fixture object for every test and the number
    // has to go on counting across them.
    static inline int instances_ = 0;
};

const char *const noteFilter = R"(["Scrivlet file", [[0, "*.scrvlt"]]])";

TEST_F(PortalTest, OpenAsksThePortalAndOpensTheChosenNote)
{
    // The spaces and the "#" must be escaped in a URI, so the path check below also proves that
    // the program decodes what the portal returns.
    const fs::path chosen = notes_ / "from the portal #1.scrvlt";
    writeBytes(chosen, "<content>\nportal note\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n</style>\n\n"
                       "<images>\n[]\n</images>\n\n<colortheme>\naccentpink()\n</colortheme>");
    answer(R"({"response": 0, "delay": 400, "uris": [")" + uri(chosen) + R"("]})");
    // The toolkit's timers go on while the dialog is up.
    tk::evalConstant("set ::ticked 0; after 50 {set ::ticked 1}");
    EXPECT_EQ(tk::call({"openFileChoose"}).str(), "break");
    // A chooser that blocked on the bus without serving Tcl's event loop would leave this at 0:
    // the timer is due after 50 ms, and the delayed answer keeps the dialog open past that.
    EXPECT_EQ(tk::call({"set", "::ticked"}).str(), "1");
    EXPECT_EQ(text(), "portal note");
    EXPECT_EQ(noteWindow().path(), chosen.string());
    EXPECT_STREQ(noteWindow().theme().name, "pink");
    EXPECT_TRUE(toolkitDialogs().empty());

    const std::vector<Call> received = calls();
    // Asserted rather than expected, since the next line indexes the list.
    ASSERT_EQ(received.size(), 1u);
    const Call &call = received[0];
    EXPECT_EQ(call.at("method"), "OpenFile");
    EXPECT_EQ(call.at("title"), "Choose a note:");
    EXPECT_EQ(call.at("parent"), portalParent());
    // Option values are recorded as JSON, so a string carries its quotes. "filters" is a list
    // holding the one filter, "current_filter" the bare filter.
    EXPECT_EQ(call.at("option.current_folder"), "\"" + notes_.string() + "\"");
    EXPECT_EQ(call.at("option.filters"), "[" + std::string(noteFilter) + "]");
    EXPECT_EQ(call.at("option.current_filter"), noteFilter);
    EXPECT_EQ(call.at("option.modal"), "true");
}

TEST_F(PortalTest, SaveAsAddsTheExtensionAndConfirmsReplacingAFile)
{
    setText("saved through the portal");
    const std::string wholeNote = "<content>\nsaved through the portal\n\n</content>\n\n<style>\n[['1.0', 'end', ()]]\n"
                                  "</style>\n\n<images>\n[]\n</images>\n\n<colortheme>\naccentyellow()\n</colortheme>";
    // Chosen without an extension: "plain" must end up as "plain.scrvlt", both on disk and as the
    // window's path. The note has no file yet, so saveNote has to ask for one.
    choose(notes_ / "plain");
    EXPECT_EQ(tk::call({"saveNote"}).str(), "break");
    EXPECT_EQ(readBytes(notes_ / "plain.scrvlt"), wholeNote);
    EXPECT_EQ(noteWindow().path(), (notes_ / "plain.scrvlt").string());
    EXPECT_TRUE(noteWindow().path().has_value());

    const std::vector<Call> received = calls();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].at("method"), "SaveFile");
    EXPECT_EQ(received[0].at("title"), "Save your note:");
    EXPECT_EQ(received[0].at("parent"), portalParent());
    EXPECT_EQ(received[0].at("option.current_folder"), "\"" + notes_.string() + "\"");
    EXPECT_EQ(received[0].at("option.filters"), "[" + std::string(noteFilter) + "]");

    // The portal confirmed "other" only; "other.scrvlt" is there, and
    // replacing it is asked first. No keeps it.
    writeBytes(notes_ / "other.scrvlt", "keep me");
    choose(notes_ / "other");
    // Emptied so that the count below covers only the question asked by the next save.
    tk::call({"set", "::messages", ""});
    tk::call({"set", "::messageAnswer", "no"});
    tk::call({"saveNoteAs"});
    EXPECT_EQ(readBytes(notes_ / "other.scrvlt"), "keep me");
    // A refused replacement also leaves the window on its former file.
    EXPECT_EQ(noteWindow().path(), (notes_ / "plain.scrvlt").string());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("\"other.scrvlt\" already exists"), std::string::npos) << messages()[0];
    // The arguments are kept as a Tcl list, which puts braces around a title with spaces.
    EXPECT_NE(messages()[0].find("-title {Save your note:}"), std::string::npos) << messages()[0];

    tk::call({"set", "::messageAnswer", "yes"});
    // No new answer is written: the portal returns "other" again, and only the reply to the
    // question differs.
    tk::call({"saveNoteAs"});
    EXPECT_EQ(readBytes(notes_ / "other.scrvlt"), wholeNote);
    EXPECT_TRUE(toolkitDialogs().empty());
}

TEST_F(PortalTest, InsertPictureAsksForPicturesByPatternAndType)
{
    const fs::path picture = dir_->path() / "res" / "images" / "iconsetx20" / "bold.png";
    choose(picture);
    tk::call({"photoInserter"});
    EXPECT_EQ(noteWindow().pictures.entries.size(), 1u);
    EXPECT_EQ(strings(tk::call({widgets::notes, "image", "names"})), std::vector<std::string>{"image1"});

    const std::vector<Call> received = calls();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].at("method"), "OpenFile");
    EXPECT_EQ(received[0].at("title"), "Choose an Image:");
    EXPECT_EQ(received[0].at("parent"), portalParent());
    EXPECT_EQ(received[0].at("option.current_folder"),
              "\"" + (fs::path(std::getenv("HOME")) / "Pictures").string() + "\"");
    // The pieces join into one JSON array. Portal patterns are case-sensitive, so each ending is
    // listed in both cases, and the MIME type catches pictures with other spellings.
    EXPECT_EQ(received[0].at("option.filters"),
              R"([["PNG", [[0, "*.png"], [0, "*.PNG"], [1, "image/png"]]], )"
              R"(["JPG", [[0, "*.jpg"], [0, "*.JPG"], [1, "image/jpeg"]]], )"
              R"(["JPEG", [[0, "*.jpeg"], [0, "*.JPEG"], [1, "image/jpeg"]]]])");
    EXPECT_TRUE(toolkitDialogs().empty());
}

TEST_F(PortalTest, ACancelledPortalDialogIsACancelledDialog)
{
    setText("unsaved");
    answer(R"({"response": 1})");
    tk::call({"set", "::messageAnswer", "no"});  // open without saving this note first
    tk::call({"openFileChoose"});
    tk::call({"saveNote"});
    tk::call({"photoInserter"});
    // Three calls for three commands: each one asked the portal, and none took the cancel for a
    // failure and went on to the toolkit's dialog.
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_TRUE(toolkitDialogs().empty());
    EXPECT_EQ(noteWindow().path(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(notes_));
    EXPECT_TRUE(noteWindow().pictures.entries.empty());
    EXPECT_EQ(text(), "unsaved");
}

TEST_F(PortalTest, AFailingPortalFallsBackToTheToolkitsDialog)
{
    // Response 2 means the dialog ended in some other way than by a choice or a cancel, which the
    // program treats as a failure.
    answer(R"({"response": 2})");
    testing::internal::CaptureStderr();
    tk::call({"openFileChoose"});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls().size(), 1u);
    const std::vector<std::string> dialogs = toolkitDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The recorded call is read back as a Tcl list, so title, folder and file types are compared
    // as whole arguments in their order.
    EXPECT_EQ(strings(tk::Obj(dialogs[0])),
              (std::vector<std::string>{"-title", "Choose a note:", "-initialdir", (dir_->path() / "notes").string(), "-filetypes",
                                        "{{Scrivlet file} *.scrvlt}"}));
    EXPECT_NE(errors.find("scrivlet: the desktop's file chooser failed, using the toolkit's"), std::string::npos)
        << errors;
    // One newline means one line of warning for the one failed dialog.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(PortalTest, WithoutAPortalOnTheBusTheToolkitsDialogShowsQuietly)
{
    kill(portalPid_, SIGTERM);
    // The signal only asks the portal to end. The bus is polled until it says the name has no
    // owner, as a call made before that could still reach the portal.
    ASSERT_TRUE(waitUntil([] {
        return shell("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                     "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.portal.Desktop")
                   .find("boolean false") != std::string::npos;
    }));
    testing::internal::CaptureStderr();
    tk::call({"openFileChoose"});
    // Having no portal is an ordinary setup, unlike a portal that fails, so nothing is reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(toolkitDialogs().size(), 1u);
}

// The real program on a display without a session bus: Ctrl+S in an
// unsaved note shows the toolkit's save dialog.
TEST(FileChooserProgram, WithoutASessionBusTheToolkitsDialogShows)
{
    // The program would inherit a bus address from this process, and the test would then no longer
    // show what happens without a bus.
    ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    Program program;
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
    // The click puts the keyboard focus into the window; the key press that follows names no
    // window and goes wherever the focus is.
    shell("xdotool mousemove --window " + window + " --sync 150 120 click 1");
    shell("xdotool key ctrl+s");
    // The search prints the ids of matching windows and nothing when there are none, so empty
    // output means no dialog. The anchors exclude longer titles.
    const std::string dialog = "xdotool search --onlyvisible --name '^Save your note:$'";
    ASSERT_TRUE(waitUntil([&] { return !shell(dialog).empty(); }, std::chrono::seconds(30))) << program.errors();
    shell(dialog + " windowactivate --sync 2>/dev/null");
    shell("xdotool key Escape");
    EXPECT_TRUE(waitUntil([&] { return shell(dialog).empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(fs::is_empty(program.directory() / "notes"));
    EXPECT_EQ(program.errors(), "");
}

}  // namespace
