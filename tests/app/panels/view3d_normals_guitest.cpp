// View 3D > Points > "Compute normals" in the running program: a cloud without normals gets them.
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
    ASSERT_TRUE(test::pressForReport(app, ui, "Compute normals##nrmcalc", "[geofeat] Normals computed for survey.las",
                                     r[0] + 20, r[1]));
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
