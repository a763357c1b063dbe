// "Convert to point cloud" in the real window: a surface's menu in the Layers panel shows the estimate and
// Convert writes its points as a new cloud that opens in the program.
#include "app/terrace_surface.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(SurfaceToCloudGui, ASurfacesMenuConvertsItIntoANewCloudThatOpens)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect focus, row;
    ASSERT_NO_FATAL_FAILURE(test::startOnTerrace(dir, app, ui, focus, row));
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + row.centre() + " click 3"), 0);
    Rect menu;
    ASSERT_TRUE(ui.waitFor("Convert to point cloud", &menu)) << "the surface's menu: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + menu.centre()), 0);
    ASSERT_TRUE(ui.waitFor("Point spacing##surfcloudsp"));
    ASSERT_TRUE(ui.click("Convert"));
    Rect cloud;
    EXPECT_TRUE(ui.waitFor("Terrace_points", &cloud, 0, true)) << "the new cloud is listed: " << ui.last;
    const auto shot = test::binaryDir() / "surface_to_cloud.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
