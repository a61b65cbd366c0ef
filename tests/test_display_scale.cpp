// The desktop's scale: Xft.dpi from the X resources, else GDK_SCALE, sets
// the toolkit's scaling, multiplies the window's sizes in pixels and picks
// the double-size images from 1.5 up; at 96 dpi nothing changes.
#include "app/startup.hpp"
#include "note/widgets.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/program.hpp"

#include <cstdlib>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Sets the X resources of the test's display as a desktop does; empty
// removes them.
void setResources(const std::string &resources)
{
    if (resources.empty())
        shell("xrdb -remove 2>&1");
    else
        shell("printf '%s\\n' " + shellQuote(resources) + " | xrdb -nocpp -load 2>&1");
}

// Every widget of the note window with its requested size and its place
// options: what a change of scale would change.
std::vector<std::string> layout(const std::string &widget = widgets::window)
{
    std::vector<std::string> lines{widget + " " + tk::call({"winfo", "reqwidth", widget}).str() + "x" +
                                   tk::call({"winfo", "reqheight", widget}).str()};
    if (tk::call({"winfo", "manager", widget}).str() == "grid")
        lines.push_back(widget + " " + tk::call({"grid", "info", widget}).str());
    for (const tk::Obj &child : tk::call({"winfo", "children", widget}).elements()) {
        const std::vector<std::string> below = layout(child.str());
        lines.insert(lines.end(), below.begin(), below.end());
    }
    return lines;
}

class DisplayScaleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (tk::interp()) {
            Tcl_DeleteInterp(tk::interp());
            tk::setInterp(nullptr);
        }
        setResources("");
        unsetenv("GDK_SCALE");
    }

    // Builds the note window as the desktop described asks for it.
    void build(const std::string &resources, const char *gdkScale)
    {
        if (tk::interp()) {
            Tcl_DeleteInterp(tk::interp());
            tk::setInterp(nullptr);
        }
        setResources(resources);
        if (gdkScale)
            setenv("GDK_SCALE", gdkScale, 1);
        else
            unsetenv("GDK_SCALE");
        buildTestWindow();
        tk::call({"update"});
    }

    ScratchProgramDir dir_;
};

TEST_F(DisplayScaleTest, TheWindowAndItsImagesFollowTheDesktopsScale)
{
    struct Case {
        const char *desktop;
        const char *resources;
        const char *gdkScale;
        int side;          // the window's width and height
        int frameWidth;    // the text area's frame
        const char *closePadx;
        int imageWidth;
        double scaling;    // the toolkit's pixels per point
    };
    const Case cases[] = {
        {"200 % (Xft.dpi 192)", "Xft.dpi:\t192", nullptr, 620, 600, "300 40", 40, 192.0 / 72},
        {"150 % (Xft.dpi 144)", "Xft.dpi:\t144", nullptr, 465, 450, "225 30", 40, 144.0 / 72},
        {"125 % (Xft.dpi 120)", "Xft.dpi:\t120", nullptr, 388, 375, "188 25", 20, 120.0 / 72},
        {"Xft.dpi 192 before GDK_SCALE 3", "Xft.dpi:\t192", "3", 620, 600, "300 40", 40, 192.0 / 72},
        {"GDK_SCALE 2 alone", "", "2", 620, 600, "300 40", 40, 192.0 / 72},
        {"100 % (Xft.dpi 96)", "Xft.dpi:\t96", nullptr, 310, 300, "150 20", 20, 96.0 / 72},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktop);
        build(c.resources, c.gdkScale);
        EXPECT_EQ(tk::call({"winfo", "width", widgets::window}).toInt(), c.side);
        EXPECT_EQ(tk::call({"winfo", "height", widgets::window}).toInt(), c.side);
        EXPECT_EQ(tk::call({"winfo", "width", widgets::notesFrame}).toInt(), c.frameWidth);
        EXPECT_EQ(strings(tk::call({"dict", "get", tk::call({"grid", "info", widgets::closeButton}), "-padx"})),
                  strings(tk::Obj(c.closePadx)));
        for (const char *image : {"boldButtonImage", "boldButtonImageAfter", "closeButtonImage"}) {
            EXPECT_EQ(tk::call({"image", "width", image}).toInt(), c.imageWidth) << image;
            EXPECT_EQ(tk::call({"image", "height", image}).toInt(), c.imageWidth) << image;
        }
        EXPECT_NEAR(tk::call({"tk", "scaling"}).toDouble(), c.scaling, 0.01);
    }
}

TEST_F(DisplayScaleTest, At96DpiNothingChanges)
{
    build("", nullptr);
    const double unscaled = tk::call({"tk", "scaling"}).toDouble();
    const std::vector<std::string> before = layout();
    ASSERT_NEAR(unscaled, 96.0 / 72, 0.01) << "the test display is not at about 96 dpi";
    build("Xft.dpi:\t96", nullptr);
    EXPECT_EQ(layout(), before);
}

// The real program maps its window at twice the size on a desktop scaled
// to 200 %.
TEST(DisplayScaleProgram, TheWindowMapsAtTheDesktopsScale)
{
    for (const auto &[resources, side] : {std::pair{"Xft.dpi:\t192", 620}, std::pair{"Xft.dpi:\t96", 310}}) {
        SCOPED_TRACE(resources);
        setResources(resources);
        Program program;
        const std::string window = program.window();
        ASSERT_FALSE(window.empty()) << program.errors();
        std::smatch match;
        std::string geometry;
        EXPECT_TRUE(waitUntil([&] {
            geometry = shell("xdotool getwindowgeometry " + window);
            return std::regex_search(geometry, match, std::regex(R"(Geometry: (\d+)x(\d+))")) &&
                   match[1] == std::to_string(side) && match[2] == std::to_string(side);
        })) << geometry;
        setResources("");
    }
}

}  // namespace
