// Flying in the main 3D view of the running program: Shift+F over the view starts first-person mode and its line
// tells the flying speed; Shift+F again ends it and the line goes.
#include "app/automation_client.h"
#include "app/sample_cloud_window.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

bool firstPersonLineShown(platform::PipeConnection& ui, bool expected)
{
    bool shown = !expected;
    for (int i = 0; shown != expected && !test::pastTestDeadline(); ++i) {
        test::settleFrames(ui, 1);
        shown = test::askAutomation(
                    ui, R"({"cmd":"find","visible_only":true,"contains":true,"label":"First-person - wheel: "})")
                    .find("\"found\":true") != std::string::npos;
    }
    return shown;
}

TEST(ViewNoticesGui, ShiftFStartsFlyingAndTheFirstPersonLineTellsTheSpeed)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    test::DrawnView drawn;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "field.las", 20000, &drawn));
    EXPECT_FALSE(firstPersonLineShown(ui, false));
    const std::string middle = std::to_string(drawn.x + drawn.width / 3) + " " + std::to_string(drawn.y + drawn.height / 2);
    const std::string shiftF = "mousemove " + middle + " key shift+f";
    ASSERT_EQ(test::sendInput(ui, shiftF), 0);
    EXPECT_TRUE(firstPersonLineShown(ui, true)) << "the line shows while the view flies";
    const std::string line =
        test::askAutomation(ui, R"({"cmd":"find","visible_only":true,"contains":true,"label":"First-person - wheel: "})");
    EXPECT_NE(line.find(" m/s (Esc releases)"), std::string::npos) << line;
    ASSERT_EQ(test::sendInput(ui, shiftF), 0);
    EXPECT_FALSE(firstPersonLineShown(ui, false)) << "the line goes when flying ends";
    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
