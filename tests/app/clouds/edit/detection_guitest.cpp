// A detection's result cloud in the real window: opened from a MOVING_OBJECTS folder, the Select points card
// of the Point cloud edit panel offers "Restore to their scans", greyed while no point is selected.
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(CloudDetectionGui, AResultCloudOffersRestoreToTheirScansInTheSelectCard)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    std::filesystem::create_directories(dir / "MOVING_OBJECTS");
    test::AppProcess app;
    platform::PipeConnection ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "MOVING_OBJECTS" / "moving_objects.las", 5000));
    int r[4] = {};
    ASSERT_TRUE(test::openPanelTab(ui, "Point cloud edit", "Colour by classification", r));
    ASSERT_TRUE(test::scrollToShownItem(ui, "Restore to their scans (0)##movrestore", r[0] + r[2] / 2, r[1] + r[3] / 2, r))
        << "the result cloud's restore button";
    const std::string item =
        test::askAutomation(ui, R"({"cmd":"find","visible_only":true,"label":"Restore to their scans (0)##movrestore"})");
    EXPECT_NE(item.find("\"disabled\":true"), std::string::npos) << "nothing selected: " << item;

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
