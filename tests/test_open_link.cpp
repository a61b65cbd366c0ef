// Opening a selected link: only web addresses reach the browser, whole and
// unchanged, and text that looks like Tcl stays text everywhere.
#include "note/widgets.hpp"
#include "formatting/web_address.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"


#include <cstdlib>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

using Ranges = std::vector<std::string>;

// The processes this test has started, zombies included.
std::set<std::string> childProcesses()
{
    // Linux lists children per thread, in /proc/self/task/<tid>/children, so every thread's file
    // is read. A set makes two snapshots comparable whatever order the ids come in.
    std::set<std::string> children;
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (std::string pid; in >> pid;) children.insert(pid);
    }
    return children;
}

// Puts a recording script in the browser's place. A test calls openLink, which works on the real
// text widget, then reads back what the script stored: one file per run, each argument ended by a
// NUL.
class OpenLinkTest : public NoteWindowTest {
protected:
    void SetUp() override
    {
        NoteWindowTest::SetUp();
        records_ = dir_->path() / "opened";
        fs::create_directories(records_);
        const fs::path browser = dir_->path() / "record-browser";
        std::ofstream script(browser);
        // The shell's process id, $$, names the record, so runs at the same time don't share a
        // file. The arguments go to a .part file that is renamed when complete, so a reader never
        // takes half a record for a whole one.
        script << "#!/bin/sh\n"
                  "out=" << shellQuote(records_.string()) << "/$$\n"
                  "printf '%s\\0' \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
        // Closing flushes the script and ends write access; Linux refuses to execute a file that
        // is still open for writing.
        script.close();
        fs::permissions(browser, fs::perms::owner_all);
        // Child processes inherit BROWSER, which xdg-open honours, so this must be set before a
        // link is opened.
        setenv("BROWSER", browser.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("BROWSER");
        NoteWindowTest::TearDown();
    }

    // Makes `text` the note with `link` over [linkFirst, linkLast), selects
    // [first, last) and runs openLink; returns what it wrote on stderr.
    static std::string openLink(const std::string &text, const std::string &linkFirst,
                                const std::string &linkLast, const std::string &first,
                                const std::string &last)
    {
        setText(text);
        // Tk ranges leave out their end index: 1.0 to 1.15 covers characters 0 to 14.
        tk::call({widgets::notes, "tag", "add", "link", linkFirst, linkLast});
        select(first, last);
        // Capturing starts only after the text, tag and selection are in place, so the result
        // holds just what openLink wrote.
        testing::internal::CaptureStderr();
        // "break" tells Tk to run no further bindings for the event.
        EXPECT_EQ(tk::call({"openLink", "<event>"}).str(), "break");
        return testing::internal::GetCapturedStderr();
    }

    // The argument lists the browser was started with, one per run.
    std::vector<std::vector<std::string>> browserRuns() const
    {
        std::vector<std::vector<std::string>> runs;
        for (const auto &entry : fs::directory_iterator(records_)) {
            // A run still being written is skipped; a later poll finds it under its final name,
            // which has no extension.
            if (entry.path().extension() == ".part") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::string> args;
            // Splitting at NUL keeps spaces, line breaks and empty arguments as they were passed.
            for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
            runs.push_back(args);
        }
        return runs;
    }

    std::vector<std::string> waitForOneBrowserRun() const
    {
        std::vector<std::vector<std::string>> runs;
        // Each poll replaces runs with a fresh reading, so the last one is still there for the
        // checks below.
        EXPECT_TRUE(waitUntil([&] { return !(runs = browserRuns()).empty(); }));
        EXPECT_EQ(runs.size(), 1u);
        // After a timeout there is no front element to return; an empty list lets the caller's
        // comparison fail instead.
        return runs.empty() ? std::vector<std::string>{} : runs.front();
    }

    fs::path records_;
};

TEST(WebAddressTest, OnlyWebAddressesPass)
{
    struct Case {
        const char *text;
        bool passes;
    };
    // The near misses mark the limits: one slash after "http:", "www" without its dot, a leading
    // space. U+009B is a control character although UTF-8 writes it as two bytes, while U+00A0,
    // just past that range, passes.
    const Case cases[] = {
        {"http://example.org", true},     {"https://example.org/a?b=c", true},
        {"HTTPS://EXAMPLE.ORG", true},    {"mailto:someone@example.org", true},
        {"MailTo:x", true},               {"www.example.org", true},
        {"WWW.example.org", true},        {"-x", false},
        {"--new-window=x", false},        {"/bin/sh", false},
        {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
        {" https://example.org", false},  {"ftp://example.org", false},
        {"http:/example.org", false},     {"www", false},
        {"", false},                      {"example.org", false},
        // Control characters: only the text area's line end and tab pass.
        {"https://example.org/\x1b[2J", false}, {"www.example.org\a", false},
        {"http://a\rb", false},           {"http://a\x7f", false},
        {"http://a\u009b31m", false},     {"http://a\u00a0b", true},
        {"http://a\nb\tc", true},
    };
    for (const Case &c : cases) EXPECT_EQ(isWebAddress(c.text), c.passes) << '"' << c.text << '"';
}

TEST_F(OpenLinkTest, TheWholeSelectedTextGoesToTheBrowserUnchanged)
{
    // A shell would split this at the space, end the command at & or ; and run $(id).
    const std::string address = "https://example.org/a b?x=1&y='2' \"3\";$(id)";
    const auto before = childProcesses();
    const std::string errors = openLink(address, "1.0", "end", "1.0", "1.end");
    // A browser that has already finished still counts until it is reaped, so this doesn't depend
    // on its speed.
    EXPECT_EQ(childProcesses().size(), before.size() + 1);
    EXPECT_EQ(waitForOneBrowserRun(), std::vector<std::string>{address});
    EXPECT_NE(errors.find("opening \"" + address + "\""), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(OpenLinkTest, ASelectionThatStartsOnALinkIsPassedWhole)
{
    // The link ends after "www.example.org"; the selection runs on past it
    // and over a line break, and nothing is trimmed.
    openLink("www.example.org and more\n-next ", "1.0", "1.15", "1.0", "2.6");
    // Index 2.6 lies after the six characters of "-next ", so the trailing space is included. The
    // second line stays inside the single argument and can't become an option.
    EXPECT_EQ(waitForOneBrowserRun(), std::vector<std::string>{"http://www.example.org and more\n-next "});
}

// A bare "www." address reaches the browser as an http one, as xdg-open
// would otherwise look for a file of that name.
TEST_F(OpenLinkTest, ABareWwwAddressGetsHttp)
{
    for (const char *text : {"www.example.org/a", "WWW.Example.org"}) {
        // Records of the previous address would count as a second run. The folder is made again
        // because the script doesn't create it.
        fs::remove_all(records_);
        fs::create_directories(records_);
        openLink(text, "1.0", "end", "1.0", "1.end");
        EXPECT_EQ(waitForOneBrowserRun(), std::vector<std::string>{std::string("http://") + text});
    }
}

// Control characters are refused, and the refusal shows them escaped: the
// terminal never receives a raw ESC or BEL.
TEST_F(OpenLinkTest, ControlCharactersAreRefusedAndNeverReachTheTerminal)
{
    const auto before = childProcesses();
    const std::string errors = openLink("https://example.org/\x1b]0;owned\a\x1b[2J", "1.0", "end", "1.0", "1.end");
    EXPECT_EQ(childProcesses(), before);
    // Each control byte appears as a backslash, x and two hex digits: BEL becomes \x07.
    EXPECT_NE(errors.find("not opening \"https://example.org/\\x1b]0;owned\\x07\\x1b[2J\""), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find('\x1b'), std::string::npos);
    EXPECT_EQ(errors.find('\a'), std::string::npos);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // No waiting here: the unchanged set of children has already shown that no browser was
    // started.
    EXPECT_TRUE(browserRuns().empty());
}

TEST_F(OpenLinkTest, TextThatIsNoWebAddressIsRefused)
{
    for (const char *text : {"-x", "/bin/sh", "file:///etc/passwd", "javascript:alert(1)"}) {
        const auto before = childProcesses();
        const std::string errors = openLink(text, "1.0", "end", "1.0", "1.end");
        EXPECT_EQ(childProcesses(), before) << text;
        EXPECT_NE(errors.find(std::string("not opening \"") + text + "\""), std::string::npos)
            << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    EXPECT_TRUE(browserRuns().empty());
}

TEST_F(OpenLinkTest, NothingOpensUnlessTheFirstSelectedCharacterIsALink)
{
    const auto before = childProcesses();
    // The selection begins on plain text and runs into the link.
    const std::string errors = openLink("see https://example.org", "1.4", "1.end", "1.0", "1.end");
    EXPECT_EQ(childProcesses(), before);
    // A selection that starts off the link is passed over silently, unlike the missing selection
    // below, which is reported.
    EXPECT_EQ(errors, "");

    // Nothing selected at all.
    setText("https://example.org");
    // All of the text is a link now, so only the missing selection can stop it.
    tk::call({widgets::notes, "tag", "add", "link", "1.0", "end"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(tk::call({"openLink"}).str(), "break");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("openLink: nothing is selected"),
              std::string::npos);
    EXPECT_EQ(childProcesses(), before);
    EXPECT_EQ(text(), "https://example.org");
}

TEST_F(OpenLinkTest, TclSyntaxInTheTextStaysText)
{
    // This file appears only if the exec inside the note's text is run.
    const fs::path marker = dir_->path() / "pwned";
    const std::string hostile = "https://example.org/[exec touch " + marker.string() +
                                "]$env(HOME){unbalanced \\{ \\n [set x 1]}";
    setText(hostile);
    select("1.0", "1.end");
    for (const char *command : {"bolder", "italicizer", "underliner", "strikethrough", "codify",
                                "link", "setColor"})
        tk::call({command});
    EXPECT_EQ(text(), hostile);
    // Tk reports ranges as line.column, so "1.end" is resolved to a number before comparing.
    EXPECT_EQ(tagRanges("link"), (Ranges{"1.0", tk::call({widgets::notes, "index", "1.end"}).str()}));
    testing::internal::CaptureStderr();
    tk::call({"openLink"});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(waitForOneBrowserRun(), std::vector<std::string>{hostile});

    tk::call({"bulletList"});
    EXPECT_EQ(text(), "\t\u2022  " + hostile);
    // The bullet made the line four characters longer, so it is selected afresh before the second
    // call takes the bullet off.
    select("1.0", "1.end");
    tk::call({"bulletList"});
    EXPECT_EQ(text(), hostile);

    EXPECT_FALSE(fs::exists(marker));
    // Evaluating [set x 1] from the text would have left this variable behind.
    EXPECT_EQ(tk::call({"info", "exists", "x"}).str(), "0");
}

}  // namespace
