// Keys typed while a frame is slow reach the field they were typed for, in the real window: the program is held
// busy on purpose (the automation pipe's test-only slow frame), and meanwhile the click into the Open dialog's
// path field, Ctrl+A, an absolute folder path and Enter go to the X server in one burst. The program takes
// them all in one batch of events, as a loaded machine does, and the dialog lists that folder: no character of
// the path was lost (a lost leading "/" names a folder that does not exist).
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

TEST(TypedBurstGui, APathTypedInOneBurstRightAfterTheClickWhileTheProgramIsBusyReachesTheField)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const fs::path folder = dir / "deep" / "survey_folder";
    fs::create_directories(folder);
    std::ofstream(folder / "only_here.las") << "not read";
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"ZELTA_TEST_SLOW_FRAME=1"}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    int rect[4];
    if (!test::findShownItem(ui.pipe, "Browse...", rect)) ASSERT_TRUE(ui.click("Open")) << "the Open panel's tab";
    ASSERT_TRUE(ui.click("Browse..."));
    test::Rect field;
    ASSERT_TRUE(ui.waitFor("##fd_path", &field));
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(ui.find("##fd_path", field));
    // The slow frame begins before the burst is sent, and lasts well beyond it.
    ASSERT_NE(test::askAutomation(ui.pipe, R"({"cmd":"slow_frame","ms":2500})").find("\"ok\":true"), std::string::npos)
        << "the program honours the test's slow frame";
    ASSERT_EQ(test::runShell("xdotool mousemove " + field.centre() + " click 1 key ctrl+a type --args 1 --delay 8 '" +
                             folder.string() + "' key Return"),
              0);
    const bool listed = ui.shownWithinFrames("only_here.las", 120);
    if (!listed) test::screenshot("typed_burst_lost.png");
    EXPECT_TRUE(listed) << "the dialog lists " << folder << " after the burst";
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
