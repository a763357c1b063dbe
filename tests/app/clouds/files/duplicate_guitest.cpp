// Duplicating a cloud from its row menu in the Layers panel of the running program: the copy lands as a second
// cloud row, its name offered for editing, and keeps the name " (copy)" once the edit is left.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(CloudDuplicateGui, DuplicateInTheCloudMenuMakesASecondCloudRow)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnSample(dir, dir / "garden.las", 20000, app, ui, view));
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname"));
    Rect row;
    ASSERT_TRUE(ui.waitFor("garden.las", &row, 0, true)) << "the cloud is listed: " << ui.last;
    Rect second;
    EXPECT_FALSE(ui.find("##cname", second, 1, true)) << "one cloud row";

    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + row.centre() + " click 3"), 0);
    ASSERT_TRUE(ui.click("Duplicate")) << ui.last;
    // The copy lands with its name ready to type; Enter keeps it.
    ASSERT_TRUE(ui.waitFor("##rename")) << app.stderrText();
    test::settleFrames(ui.pipe, 5);
    ASSERT_EQ(test::sendInput(ui.pipe, "key Return"), 0);
    ASSERT_TRUE(ui.waitFor("garden.las (copy)", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.find("##cname", second, 1, true)) << "a second cloud row: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
