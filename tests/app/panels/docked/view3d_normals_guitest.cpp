// View 3D > Points > "Compute normals" in the running program: a cloud without normals gets them, estimated
// within the card's Search radius.
#include "app/sample_cloud_window.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(View3dNormalsGui, ComputeNormalsGivesTheCloudItsNormals)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    int r[4] = {};
    ASSERT_TRUE(test::openSamplePanel(app, ui, dir.path(), 20000, "View 3D", "Point names##ptnames", r));
    // The radius is typed into its drag (Ctrl+click makes it a text field); the estimate reports the one it used.
    int field[4] = {};
    ASSERT_TRUE(test::scrollToShownItem(ui, "##p_Search radius##nrmrad", r[0] + 20, r[1], field));
    test::settleFrames(ui, 5);
    ASSERT_TRUE(test::findShownItem(ui, "##p_Search radius##nrmrad", field));
    ASSERT_EQ(test::sendInput(ui, "mousemove " + std::to_string(field[0] + 30) + " " + std::to_string(field[1] + field[3] / 2) +
                                      " keydown ctrl click 1 keyup ctrl key ctrl+a type --delay 30 0.25"),
              0);
    ASSERT_EQ(test::sendInput(ui, "key Return"), 0);
    test::settleFrames(ui, 3);
    ASSERT_TRUE(test::pressForReport(app, ui, "Compute normals##nrmcalc", "[normals] survey.las: within 0.250 m",
                                     r[0] + 20, r[1]));
    EXPECT_TRUE(app.waitForText("[geofeat] Normals computed for survey.las")) << app.stderrText();
    // With normals, the card no longer offers to compute them.
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        test::settleFrames(ui, 2);
        gone = !test::findShownItem(ui, "Compute normals##nrmcalc", r);
    }
    EXPECT_TRUE(gone);
    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
