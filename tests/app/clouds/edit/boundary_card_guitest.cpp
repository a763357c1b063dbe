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
    int r[4] = {};
    ASSERT_TRUE(test::openSamplePanel(app, ui, dir.path(), 20000, "Point cloud edit", "Boundary", r));
    // The card opens first when it is closed.
    if (!test::shownWithinFrames(ui, "Detect boundary", r, 10)) {
        ASSERT_TRUE(test::clickShownItem(ui, "Boundary"));
    }
    ASSERT_TRUE(test::waitShownItem(ui, "Detect boundary", r));
    ASSERT_TRUE(test::pressForReport(app, ui, "Detect boundary", "[cloud] Boundary: ", r[0] + 20, r[1]));
    EXPECT_TRUE(app.waitForText(" lines\n"));
    EXPECT_EQ(app.stderrText().find("[cloud] Boundary: 1 loop, ") != std::string::npos, true) << app.stderrText();
    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
