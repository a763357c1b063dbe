// A detection's result cloud in the real window: opened from a MOVING_OBJECTS folder, the Select points card
// of the Point cloud edit panel offers "Restore to their scans", greyed while no point is selected.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(CloudDetectionGui, AResultCloudOffersRestoreToTheirScansInTheSelectCard)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    std::filesystem::create_directories(dir / "MOVING_OBJECTS");
    const auto las = dir / "MOVING_OBJECTS" / "moving_objects.las";
    ASSERT_TRUE(test::writeSampleLas(las, 5000));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ", 90)) << app.stderrText();
    platform::PipeConnection ui;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, ui, error)) << error;
    ASSERT_TRUE(test::clickShownItem(ui, "Point cloud edit", 10));
    int r[4] = {};
    ASSERT_TRUE(test::waitShownItem(ui, "Colour by classification", r, 10));
    ASSERT_TRUE(test::scrollToShownItem(ui, "Restore to their scans (0)##movrestore", r[0] + r[2] / 2, r[1] + r[3] / 2, r))
        << "the result cloud's restore button";
    const std::string item =
        test::askAutomation(ui, R"({"cmd":"find","visible_only":true,"label":"Restore to their scans (0)##movrestore"})");
    EXPECT_NE(item.find("\"disabled\":true"), std::string::npos) << "nothing selected: " << item;

    ui.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
