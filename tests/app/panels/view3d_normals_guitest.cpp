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
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "survey.las", 20000));
    int r[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui, "View 3D", "Point names##ptnames", r));
    test::settleFrames(ui, 10);
    bool computed = false;
    for (int attempt = 0; attempt < 3 && !computed; ++attempt) {
        ASSERT_TRUE(test::scrollToShownItem(ui, "Compute normals##nrmcalc", r[0] + 20, r[1], r));
        test::settleFrames(ui, 5);
        ASSERT_TRUE(test::clickShownItem(ui, "Compute normals##nrmcalc", 10));
        computed = app.waitForText("[geofeat] Normals computed for survey.las", 30);
    }
    ASSERT_TRUE(computed) << app.stderrText();
    // With normals, the card no longer offers to compute them.
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        test::settleFrames(ui, 2);
        gone = !test::findShownItem(ui, "Compute normals##nrmcalc", r);
    }
    EXPECT_TRUE(gone);
    ui.close();
    EXPECT_EQ(test::closeApp(app, true, 30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
