// Duplicating a cloud from its row menu in the Layers panel of the running program: the copy lands as a second
// cloud row, its name offered for editing, and keeps the name " (copy)" once the edit is left.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(CloudDuplicateGui, DuplicateInTheCloudMenuMakesASecondCloudRow)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "garden.las";
    ASSERT_TRUE(test::writeSampleLas(las, 20000));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ", 90)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Ui ui;
    ASSERT_TRUE(ui.connect());
    const std::string windows = test::askAutomation(ui.pipe, R"({"cmd":"windows"})");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(windows, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) << windows;
    const Rect view{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), {}};
    ASSERT_TRUE(ui.bringPanelToFront("KP_Add", view.centre(), "0##lname"));
    Rect row;
    ASSERT_TRUE(ui.waitFor("garden.las", 30, &row, 0, true)) << "the cloud is listed: " << ui.last;
    Rect second;
    EXPECT_FALSE(ui.find("##cname", second, 1, true)) << "one cloud row";

    ASSERT_EQ(test::runShell("xdotool mousemove " + row.centre() + " sleep 0.25 click 3 sleep 0.5"), 0);
    ASSERT_TRUE(ui.click("Duplicate")) << ui.last;
    // The copy lands with its name ready to type; Enter keeps it.
    ASSERT_TRUE(ui.waitFor("##rename", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(test::runShell("xdotool key Return"), 0);
    ASSERT_TRUE(ui.waitFor("garden.las (copy)", 10, nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.find("##cname", second, 1, true)) << "a second cloud row: " << ui.last;

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
