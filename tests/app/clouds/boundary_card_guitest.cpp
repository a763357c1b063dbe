// The Boundary card of the Point cloud edit panel in the running program: "Detect boundary" traces the
// generated survey and adds its outline to the drawing.
#include "app/sample_cloud_window.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(BoundaryCardGui, DetectBoundaryAddsTheOutlineToTheDrawing)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "survey.las", 20000));
    int r[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui, "Point cloud edit", "Boundary", r));
    test::settleFrames(ui, 10);
    bool traced = false;
    for (int attempt = 0; attempt < 3 && !traced; ++attempt) {
        if (!test::findShownItem(ui, "Detect boundary", r)) ASSERT_TRUE(test::clickShownItem(ui, "Boundary", 10));
        test::settleFrames(ui, 10);
        ASSERT_TRUE(test::clickShownItem(ui, "Detect boundary", 10));
        traced = app.waitForText("[cloud] Boundary: ", 30);
    }
    ASSERT_TRUE(traced) << app.stderrText();
    EXPECT_TRUE(app.waitForText(" lines\n", 5));
    EXPECT_EQ(app.stderrText().find("[cloud] Boundary: 1 loop, ") != std::string::npos, true) << app.stderrText();
    ui.close();
    EXPECT_EQ(test::closeApp(app, true, 30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
