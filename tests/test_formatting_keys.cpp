// Formatting keys pressed with nothing selected, on the real program with
// real key presses: Tk's text area has its own bindings for Ctrl+K, Ctrl+O,
// Ctrl+T and Ctrl+I (delete to line end, open a line, swap two characters,
// insert a tab), and none of them may run.
#include "app/startup.hpp"
#include "platform/tcl.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

namespace {

// The test reads the note back through the X selection: it selects the
// whole text with the keyboard and asks for PRIMARY through a Tk of its own.
class FormattingKeysTest : public ::testing::TestWithParam<std::pair<const char *, const char *>> {
protected:
    static void SetUpTestSuite()
    {
        createInterpreter("scrivlet-key-tests");
        tk::call({"wm", "withdraw", "."});
    }
    static void TearDownTestSuite()
    {
        Tcl_DeleteInterp(tk::interp());
        tk::setInterp(nullptr);
    }

    static std::string primarySelection()
    {
        try {
            return tk::call({"selection", "get", "-selection", "PRIMARY"}).str();
        } catch (const tk::TclError &) {
            return {};
        }
    }
};

TEST_P(FormattingKeysTest, WithNothingSelectedTheKeyLeavesTheTextAlone)
{
    const auto [key, command] = GetParam();
    Program program;
    const std::string window = program.window();
    ASSERT_FALSE(window.empty()) << program.errors();
    shell("xdotool windowactivate --sync " + window);
    // Into the text area, below the title bar.
    shell("xdotool mousemove --window " + window + " --sync 150 120 click 1");
    shell("xdotool type --delay 20 'abcd efgh'");
    // The cursor between "b" and "c", nothing selected.
    shell("xdotool key Home Right Right");
    shell(std::string("xdotool key ") + key);
    shell("xdotool key ctrl+Home ctrl+shift+End");

    std::string text;
    waitUntil([&] { return (text = primarySelection()) == "abcd efgh"; });
    EXPECT_EQ(text, "abcd efgh") << key;
    EXPECT_TRUE(waitUntil([&] {
        return program.errors().find(std::string(command) + ": nothing is selected") != std::string::npos;
    })) << program.errors();
}

INSTANTIATE_TEST_SUITE_P(Keys, FormattingKeysTest,
                         ::testing::Values(std::pair{"ctrl+k", "link"}, std::pair{"ctrl+o", "openLink"},
                                           std::pair{"ctrl+t", "codify"},
                                           std::pair{"ctrl+i", "italicizer"}),
                         [](const auto &info) { return std::string(info.param.second); });

}  // namespace
