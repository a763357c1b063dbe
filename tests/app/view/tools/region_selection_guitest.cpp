// Point selection on a cloud loaded in part, in the running program: a project opens the cloud with the
// smallest point budget and a full-detail region, and a box dragged over the whole view (X) selects exactly the
// file's points inside the region, none of the overview round it; once the view is back to the overview alone
// the same box selects nothing and the status line says why. A box over a region that starts above the points of
// its column says on the status line that the points left out lie below it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/region_cube.h"
#include "app/box_select.h"
#include "app/clouds/slot.h"
#include "app/clouds/files/state_line.h"
#include "app/clouds/full_detail/part.h"
#include "app/gui_driving.h"
#include "cloud/las_writer_readback.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_metadata.h"
#include "cloud/octree/octree_paths.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "project/project_file.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace zelt {
namespace {

struct RegionUi {
    platform::PipeConnection pipe;
    test::DrawnView view;
    std::string last;

    void settle(int frames = 3) { test::settleFrames(pipe, frames); }
    bool shell(const std::string& xdotool) { return test::sendInput(pipe, xdotool) == 0; }
    bool clickItem(const std::string& label)
    {
        test::ItemRect r;
        return test::findItem(pipe, label, r) && test::clickItem(pipe, r);
    }
    // X over the view, then a box dragged over all of it but the toolbar and the status strip.
    bool selectWholeView()
    {
        return clickItem("Spectator 3D") && test::dragSelectionBox(pipe, view.x + 10, view.y + 70, view.x + view.width - 150,
                                                                   view.y + view.height - 80, 3, &last);
    }
    // Whether an item whose label holds the text is shown (the status line is one), waiting for it.
    bool shown(const std::string& part)
    {
        do {
            last = test::askAutomation(pipe, R"({"cmd":"find","visible_only":true,"contains":true,"label":")" + part + "\"}");
            if (last.find("\"found\":true") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (!test::pastTestDeadline());
        return false;
    }
    // The Select points card's count of selected points, the panel turned down to it with the wheel at `panel`
    // (and back up after); -1 when it never shows.
    long long selectedCount(const int panel[2])
    {
        const std::regex count(R"re("label":"Delete selected \(Del\) \((\d+)\)##ptdel")re");
        const std::string at = std::to_string(panel[0]) + " " + std::to_string(panel[1]);
        long long n = -1;
        for (int round = 0; round < 12 && n < 0; ++round) {
            last = test::askAutomation(pipe, R"({"cmd":"list","max":400,"q":"Delete selected"})");
            std::smatch m;
            if (std::regex_search(last, m, count)) n = std::stoll(m[1]);
            else shell("mousemove " + at + " click --repeat 10 --delay 40 5");
        }
        shell("mousemove " + at + " click --repeat 40 --delay 20 4");
        settle(3);
        return n;
    }
};

// Where the cloud's octree puts its coordinates' zero (a region is given in them).
bool readOctreeOrigin(const std::filesystem::path& las, double origin[3])
{
    std::ifstream in(octreePathFor(las) / "metadata.json");
    std::stringstream text;
    text << in.rdbuf();
    return readOctreeMetadata(text.str(), origin, nullptr);
}

// A project of the cloud with the smallest point budget and that full-detail region, opened, the automation
// connected, and the view turned to look from the top in orthographic projection (so the box holds the whole cube)
// with the studio task bar put away. Call it under ASSERT_NO_FATAL_FAILURE.
void openWithRegion(const test::TempDir& dir, const std::filesystem::path& las, const LoadRegion& region,
                    test::AppProcess& app, RegionUi& ui)
{
    std::string error;
    {
        VrShared scene;
        const std::vector<std::string> clouds = {las.string()};
        StateLineInputs state;
        state.regionText = stateRegionText(region);
        CloudSlot slot;
        const std::vector<std::string> states = {cloudStateLine(slot, state)};
        ProjectSaveInputs in;
        in.cloudPaths = &clouds;
        in.cloudStates = &states;
        in.panels = "budget:1";
        ASSERT_TRUE(saveProjectJsonFile((dir / "start.json").string(), scene, in, error)) << error;
    }
    ASSERT_TRUE(app.start(dir.path(), {}, {(dir / "start.json").string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    ASSERT_TRUE(test::drawnView(app.stderrText(), ui.view)) << app.stderrText();
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, ui.pipe, error)) << error;
    ASSERT_TRUE(ui.clickItem("Z axis"));
    ASSERT_TRUE(ui.clickItem("ORTHO"));
    ASSERT_TRUE(ui.clickItem("##tbarx"));
}

TEST(RegionSelectionGui, ABoxSelectsOnlyTheRegionsPointsAndTheOverviewAloneIsRefused)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "big.las";
    std::string error;
    ASSERT_TRUE(test::writeRegionCube(las, error)) << error;

    // The region: x and y from 40 to 60 m of the cube, every height; its faces lie between the file's
    // millimetre points.
    LoadRegion region;
    region.active = true;
    region.min[0] = region.min[1] = 40.0005f, region.min[2] = -1.0f;
    region.max[0] = region.max[1] = 60.0005f, region.max[2] = 200.0f;
    double origin[3] = {0, 0, 0};
    ASSERT_TRUE(readOctreeOrigin(las, origin));
    const test::ReadLas file = test::readLasForTest(las);
    ASSERT_TRUE(file.ok);
    long long inRegion = 0;
    for (const test::ReadLasPoint& p : file.points) {
        const double q[3] = {p.X * file.scale[0] + file.offset[0] - origin[0], p.Y * file.scale[1] + file.offset[1] - origin[1],
                             p.Z * file.scale[2] + file.offset[2] - origin[2]};
        bool inside = true;
        for (int k = 0; k < 3; ++k) inside = inside && q[k] >= double(region.min[k]) && q[k] <= double(region.max[k]);
        inRegion += inside;
    }
    ASSERT_GT(inRegion, 30000);

    test::AppProcess app;
    RegionUi ui;
    ASSERT_NO_FATAL_FAILURE(openWithRegion(dir, las, region, app, ui));

    // The Point cloud edit panel shows the region card and the selected count.
    ASSERT_TRUE(ui.clickItem("Point cloud edit"));
    ASSERT_TRUE(ui.shown("Back to the overview alone##rgnclear")) << "the project's region is loaded: " << ui.last;
    int rect[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Save Point Cloud...", rect));
    const int panel[2] = {rect[0] + rect[2] / 2, rect[1] + rect[3] + 40};
    ASSERT_TRUE(ui.selectWholeView());
    EXPECT_TRUE(ui.shown(" points outside the full-detail editable region left out: only its points can be selected"))
        << ui.last;
    ASSERT_TRUE(ui.clickItem("Point cloud edit"));
    EXPECT_EQ(ui.selectedCount(panel), inRegion) << "every point of the region and none of the overview: " << ui.last;
    const auto shot = test::binaryDir() / "region_selection.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    // Back to the overview alone: the same box selects nothing and says why.
    ASSERT_TRUE(ui.clickItem("Back to the overview alone##rgnclear"));
    ASSERT_TRUE(ui.shown("Place a region")) << "the overview alone is loaded: " << ui.last;
    ASSERT_TRUE(ui.selectWholeView());
    EXPECT_TRUE(ui.shown("No full-detail region is loaded: the overview's points cannot be selected")) << ui.last;
    ASSERT_TRUE(ui.clickItem("Point cloud edit"));
    EXPECT_EQ(ui.selectedCount(panel), 0) << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A region placed above the ground of its column, as one placed from a top view about the middle of a survey is:
// a box inside its outline, seen from the top, leaves the points under it out, and the status line says they lie
// below the region and gives the region's height range.
TEST(RegionSelectionGui, ABoxOverARegionAboveThePointsOfItsColumnSaysTheyLieBelowIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "big.las";
    std::string error;
    ASSERT_TRUE(test::writeRegionCube(las, error)) << error;
    double origin[3] = {0, 0, 0};
    ASSERT_TRUE(readOctreeOrigin(las, origin));
    // x and y from 40 to 60 m of the cube, from 60 m up to past its top.
    LoadRegion region;
    region.active = true;
    region.min[0] = region.min[1] = 40.0005f, region.min[2] = 60.0f;
    region.max[0] = region.max[1] = 60.0005f, region.max[2] = 101.0f;
    test::AppProcess app;
    RegionUi ui;
    ASSERT_NO_FATAL_FAILURE(openWithRegion(dir, las, region, app, ui));

    // A small box about the middle of the view, inside the region's outline.
    const int cx = ui.view.x + ui.view.width / 2, cy = ui.view.y + ui.view.height / 2;
    ASSERT_TRUE(ui.clickItem("Spectator 3D"));
    ASSERT_TRUE(test::dragSelectionBox(ui.pipe, cx - 12, cy - 12, cx + 12, cy + 12, 3, &ui.last)) << ui.last;
    char where[400];
    std::snprintf(where, sizeof where,
                  " outside the full-detail editable region left out: only its points can be selected (Point cloud "
                  "edit > Full detail editable region). They lie below the region (its height runs %.1f-%.1f m): "
                  "raise Size (m)'s Z or move the region.",
                  double(region.min[2]) + origin[2], double(region.max[2]) + origin[2]);
    EXPECT_TRUE(ui.shown(where)) << ui.last;
    // The line is too long for the 1600 px window: its start is cut short and the advice shows whole at its end,
    // without hovering.
    const std::string advice = std::string(std::strstr(where, "They lie below"));
    int shown[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui.pipe, advice, shown)) << "the advice whole in the status line";
    EXPECT_LE(shown[0] + shown[2], 1600) << "inside the window";
    EXPECT_LE(shown[1], 40) << "on the menu bar";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
