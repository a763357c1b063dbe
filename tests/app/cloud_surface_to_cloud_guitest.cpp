// "Convert to point cloud" in the real window: a surface's menu in the Layers panel shows the estimate and
// Convert writes its points as a new cloud that opens in the program.
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// Runs one path end to end: a project holding a single surface is written to disk, the program
// starts on it, and the surface's context menu is driven by real mouse input until a new row
// appears. The ASSERT steps each need the one before.
TEST(SurfaceToCloudGui, ASurfacesMenuConvertsItIntoANewCloudThatOpens)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "terrace.zelta";
    {
        VrShared scene;
        Surface3d s;
        s.name = "Terrace";
        // A 4 by 4 square in plan, rising 0.5 along y; both triangles share the diagonal from
        // vertex 0 to 2, so they cover it without overlap.
        s.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0.5}, {0, 4, 0.5}};
        s.triangles = {{0, 1, 2}, {0, 2, 3}};
        scene.surfaces.push_back(s);
        // An empty string means the pack was written; any other text fails the test and is
        // printed.
        ASSERT_EQ(test::writeProjectPack(pack, scene), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    // Only the centre of this fixed rectangle is used.
    const Rect tab{790, 440, 20, 20, {}};
    ASSERT_TRUE(ui.bringPanelToFront("KP_Add", tab.centre(), "0##lname"));
    Rect row;
    ASSERT_TRUE(ui.waitFor("Terrace", 10, &row, 0, true)) << "the surface is listed: " << ui.last;
    ASSERT_EQ(test::runShell("xdotool mousemove " + row.centre() + " sleep 0.25 click 3 sleep 0.5"), 0);
    Rect menu;
    ASSERT_TRUE(ui.waitFor("Convert to point cloud", 5, &menu)) << "the surface's menu: " << ui.last;
    // Hovers without clicking; the spacing field must then show by itself.
    ASSERT_EQ(test::runShell("xdotool mousemove " + menu.centre() + " sleep 0.6"), 0);
    ASSERT_TRUE(ui.waitFor("Point spacing##surfcloudsp", 5));
    ASSERT_TRUE(ui.click("Convert"));
    Rect cloud;
    // EXPECT, so a missing row still leaves a screenshot and a closed program.
    EXPECT_TRUE(ui.waitFor("Terrace_points", 60, &cloud, 0, true)) << "the new cloud is listed: " << ui.last;
    const auto shot = test::binaryDir() / "surface_to_cloud.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
