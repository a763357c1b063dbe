// The Properties panel's overview in the studio skin: with nothing selected it shows the Project card, whose Save
// button saves the project as Ctrl+S does, the open cloud's card, and the cloud points selected in the 3D view
// with their actions.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "render/stream_test_cloud.h"
#include "scene/drawing.h"
#include "support/fixture_copy.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace zelt {
namespace {

using test::Ui;

TEST(PropertiesOverviewGui, NothingSelectedInTheStudioSkinShowsTheProjectCardAndItsSaveSaves)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "overview.zelta";
    ASSERT_EQ(test::writeEmptyPack(pack, false), "");
    std::ofstream(dir / "imgui.ini") << "[ZELTA][Panels]\nSkin=2\n\n";
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "Frame everything")) << "the Project card: " << ui.last;
    EXPECT_TRUE(ui.waitFor("Project info...")) << ui.last;
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_TRUE(app.waitForText("[project] Project saved: overview.zelta")) << app.stderrText();

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(PropertiesOverviewGui, SelectedCloudPointsAndTheCloudHaveTheirCardsAndActions)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las", pack = dir / "site.zelta";
    ASSERT_EQ(test::writeCubeAndNamingPack(las, 5000, pack), "");
    std::ofstream(dir / "imgui.ini") << "[ZELTA][Panels]\nSkin=2\n\n";
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, las.string(), 5000)) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "Frame it")) << "the cloud card: " << ui.last;
    EXPECT_TRUE(ui.waitFor("Transform...")) << ui.last;
    EXPECT_TRUE(ui.waitFor("no coordinate system")) << "the cube states none: " << ui.last;
    EXPECT_FALSE(ui.shownWithinFrames("##tclr", 20)) << "no points selected yet";

    // Every point selected over the 3D view: the card of the selected points comes with its actions.
    test::Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + Ui::drawingArea(view).centre() + " key ctrl+i"), 0);
    ASSERT_TRUE(ui.waitFor("##tclr")) << "the selected points' card: " << ui.last;
    ASSERT_TRUE(ui.click("##tcls"));
    ASSERT_TRUE(ui.click("      2  Ground")) << ui.last;
    ASSERT_TRUE(ui.gone("##tclr")) << "classifying ends the selection: " << ui.last;

    ASSERT_TRUE(ui.click("Hide the others"));
    EXPECT_TRUE(ui.waitFor("Show the others")) << ui.last;
    ASSERT_TRUE(ui.click("Show the others"));
    EXPECT_TRUE(ui.waitFor("Hide the others")) << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A tile that states its system in GeoTIFF keys: the cloud's card names it, its EPSG code and both units, and the
// Project card gives the project's unit.
TEST(PropertiesOverviewGui, TheCloudCardNamesTheSystemItsFileStates)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    const auto las = test::copiedFixture("outside/4_6_crop.las", dir.path());
    if (las.empty()) GTEST_SKIP() << "the outside tiles are not in " << test::fixturesDir() / "outside";
    std::ofstream(dir / "imgui.ini") << "[ZELTA][Panels]\nSkin=2\n\n";
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()})) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "Frame it")) << "the cloud card: " << ui.last;
    EXPECT_TRUE(ui.waitFor("NAD83(HARN) / New Mexico Central (ftUS) + NAVD88 height")) << ui.last;
    EXPECT_TRUE(ui.waitFor("EPSG 2903")) << ui.last;
    EXPECT_TRUE(ui.waitFor("US survey foot")) << ui.last;
    // The Project card below it names the project's unit as a sentence does.
    EXPECT_TRUE(ui.bringPanelToFront("Properties", "US survey feet")) << "the Project card's units: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
