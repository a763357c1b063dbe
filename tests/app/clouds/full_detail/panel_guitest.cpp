// The Full detail card in the running program: a cloud above the point budget opens as an overview, the card
// shows in the Point cloud edit panel with its rows, and "Place a region" from a top view (the card giving the box's
// height range beside the cloud's) then "Load full detail here" load the region (the card then offers to move it
// and to go back to the overview); no slider or field of the card is too narrow to use. One screenshot is kept.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/region_cube.h"
#include "app/project/save_first.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

namespace zelt {
namespace {

struct CardUi {
    platform::PipeConnection pipe;
    std::string last;
    bool connect()
    {
        std::string error;
        return platform::connectPipe(links::kAutomationPipeName, 5000, pipe, error);
    }
    // The centre of the first drawn item (not a zero-sized placeholder) with this label (or, with prefix, a
    // label that starts with it).
    bool locate(const std::string& label, int& x, int& y, bool prefix = false)
    {
                const std::regex item(R"re("label":")re" + std::regex_replace(label, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                              (prefix ? R"re([^"]*)re" : "") + R"re(","window":"[^"]*","root":"[^"]*","rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
        while (!test::pastTestDeadline()) {
            last = test::askAutomation(pipe, R"({"cmd":"list","visible_only":true})");
            for (std::sregex_iterator it(last.begin(), last.end(), item), end; it != end; ++it) {
                const std::smatch& m = *it;
                if (std::stoi(m[3]) == 0 || std::stoi(m[4]) == 0) continue;
                x = std::stoi(m[1]) + std::stoi(m[3]) / 2;
                y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The labels drawn, to see what was there instead.
        std::string labels;
        const std::regex any(R"re("label":"([^"]+)")re");
        for (std::sregex_iterator it(last.begin(), last.end(), any), end; it != end; ++it) labels += (*it)[1].str() + " | ";
        last = labels;
        return false;
    }
    bool click(const std::string& label, const char* keys = "")
    {
        int x = 0, y = 0;
        if (!locate(label, x, y)) return false;
        return test::sendInput(pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " " + keys +
                              " click 1") == 0;
    }
};

// The sliders, drags and input fields on the screen narrower than `minWidth` pixels, one "label (w px) in window"
// line each; empty when there are none.
std::string narrowFields(platform::PipeConnection& c, int minWidth = 20)
{
    static const std::regex kItem(
        R"re(\{"id":\d+,"label":"((?:[^"\\]|\\.)*)","window":"((?:[^"\\]|\\.)*)","root":"(?:[^"\\]|\\.)*","rect":\[-?\d+,-?\d+,(\d+),\d+\],"clipped":(true|false),"win_visible":(true|false),"tab_visible":(true|false),[^{]*\{[^}]*"inputable":(true|false))re");
    const std::string listed = test::askAutomation(c, R"({"cmd":"list","max":5000})");
    std::string narrow;
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), kItem); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const bool shown = m[4] == "false" && m[5] == "true" && m[6] == "true";
        if (shown && m[7] == "true" && std::stoi(m[3]) < minWidth)
            narrow += m[1].str() + " (" + m[3].str() + " px) in " + m[2].str() + "\n";
    }
    return narrow;
}

TEST(FullDetailPanelGui, ACloudAboveTheBudgetShowsTheCardAndLoadsARegionPlacedInIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "big.las";
    std::string error;
    ASSERT_TRUE(test::writeRegionCube(las, error)) << error;

    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    CardUi ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Open")) << ui.last;  // its tab
    // The smallest point budget: the slider dragged past its left end.
    int x = 0, y = 0;
    ASSERT_TRUE(ui.locate("Point budget", x, y)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) +
                             " mousedown 1 mousemove " + std::to_string(std::max(x - 300, 1)) + " " +
                             std::to_string(y) + " mousemove 1 " + std::to_string(y) +
                             " mouseup 1"),
              0);
    ASSERT_TRUE(ui.click("Browse...")) << ui.last;
    ASSERT_TRUE(ui.locate("##fd_path", x, y)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) +
                             " click 1 key ctrl+a type --delay 20 '" + las.string() + "'"),
              0);
    ASSERT_TRUE(ui.click("Open##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.click("Load")) << ui.last;
    ASSERT_TRUE(test::answerSaveFirst(ui.pipe, (dir / "site").string())) << "a cloud opens into a saved project";
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();

    // Its tab; a click in a busy frame can be missed, so it is clicked again until the panel shows.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        ASSERT_TRUE(ui.click("Point cloud edit")) << ui.last;
        shown = ui.locate("Save Point Cloud...", x, y);
    }
    ASSERT_TRUE(shown) << ui.last;
    ASSERT_TRUE(ui.locate("Full detail editable region", x, y, true))
        << "the card of a cloud loaded in part: " << ui.last << app.stderrText();
    EXPECT_TRUE(ui.locate("Place a region", x, y)) << ui.last;
    // Seen from the top (Num 7 over the 3D view), where a box that stops above the ground is easy to miss.
    int view[4] = {0, 0, 0, 0};
    ASSERT_TRUE(test::viewImageRect(ui.pipe, view)) << "the 3D view's image";
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(view[0] + view[2] / 2) + " " +
                                          std::to_string(view[1] + view[3] / 2) + " key KP_7"),
              0);
    ASSERT_TRUE(ui.locate("Top view", x, y, true)) << "the status line: " << ui.last;
    // A click in a slow frame can be missed: clicked again until the placing rows show.
    bool placed = false;
    for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
        ASSERT_TRUE(ui.click("Place a region")) << ui.last;
        placed = ui.locate("Around the view##rgnview", x, y);
    }
    EXPECT_TRUE(ui.locate("Around the view##rgnview", x, y)) << ui.last;
    EXPECT_TRUE(ui.locate("Load full detail here##rgnload", x, y)) << ui.last;
    // The box's height range beside the cloud's (100-200 m): 20 m high about the orbit point, the cloud's middle.
    ASSERT_TRUE(ui.locate("Height: the box ", x, y, true)) << ui.last;
    std::smatch height;
    ASSERT_TRUE(std::regex_search(ui.last, height,
                                  std::regex(R"re("label":"Height: the box (-?[\d.]+)-(-?[\d.]+) m, the cloud (-?[\d.]+)-(-?[\d.]+) m\.")re")))
        << ui.last;
    const double boxLow = std::stod(height[1]), boxHigh = std::stod(height[2]);
    EXPECT_NEAR(boxHigh - boxLow, 20.0, 0.15) << height[0];
    EXPECT_NEAR(0.5 * (boxLow + boxHigh), 150.0, 1.0) << height[0];
    EXPECT_NEAR(std::stod(height[3]), 100.0, 0.2) << height[0];
    EXPECT_NEAR(std::stod(height[4]), 200.0, 0.2) << height[0];
    const auto placing = test::binaryDir() / "full_detail_panel.png";
    EXPECT_EQ(test::runShell("import -window root " + placing.string()), 0);
    EXPECT_EQ(narrowFields(ui.pipe), "") << "every slider and field of the card has room to be used";
    ASSERT_TRUE(ui.click("Load full detail here##rgnload")) << ui.last;
    // The reload lands with the region: the card now moves it and offers the overview alone.
    EXPECT_TRUE(ui.locate("Back to the overview alone##rgnclear", x, y)) << ui.last;
    EXPECT_TRUE(ui.locate("Move the region", x, y)) << ui.last;
    EXPECT_TRUE(ui.locate("Colour the points outside##rgntint", x, y)) << ui.last;
    const auto landed = test::binaryDir() / "full_detail_panel_region.png";
    EXPECT_EQ(test::runShell("import -window root " + landed.string()), 0);
    EXPECT_EQ(narrowFields(ui.pipe), "");

    // Automatic regions fill the list; a click on a row loads that region, and the row then says so.
    ASSERT_TRUE(ui.click("Create the regions##rgnautogo")) << ui.last;
    ASSERT_TRUE(ui.locate("Region 2   ", x, y, true)) << "the listed rows: " << ui.last;
    EXPECT_TRUE(ui.locate("##p_Regions", x, y)) << "the list itself, under its label: " << ui.last;
    EXPECT_TRUE(ui.locate("Show every region in the 3D view##rgnshowall", x, y)) << ui.last;
    EXPECT_TRUE(ui.locate("Remove the list##rgnlistclear", x, y)) << ui.last;
    EXPECT_TRUE(ui.locate("Create them again##rgnauto", x, y)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) +
                             " click 1"),
              0);
    ASSERT_TRUE(ui.locate("Region 2   ", x, y, true)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(x) + " " + std::to_string(y) +
                             " click 1"),
              0);
    EXPECT_TRUE(ui.locate("Region 2 (loaded)", x, y, true)) << "the clicked row loaded: " << ui.last;
    const auto listed = test::binaryDir() / "full_detail_panel_list.png";
    EXPECT_EQ(test::runShell("import -window root " + listed.string()), 0);
    EXPECT_EQ(narrowFields(ui.pipe), "");

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
