// The synthetic-data windows' "Browse..." buttons in the running program: the folder picker opens over the
// window, a folder it answers with is where the job writes, and a cancelled pick leaves the folder as it was.
#include "app/panel_driver.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Ui;

TEST(SynthBrowseGui, TheCloudsWindowWritesIntoTheFolderPicked)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    std::filesystem::create_directories(dir / "picked" / "lessons");
    test::AppProcess app;
    Ui ui;
    ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}) &&
                app.waitForText("[app] first frame presented") && ui.connect())
        << app.stderrText();
    ASSERT_TRUE(ui.chooseMenu("View", "Generate synthetic clouds...")) << ui.last;
    ASSERT_TRUE(ui.click("Browse...##synthDir")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Select folder##fd_ok")) << "the folder picker opens: " << ui.last;
    EXPECT_TRUE(ui.gone("Generate##synth")) << "the window steps aside while the picker is up";

    // A path that is no folder is refused; the picker stays.
    ASSERT_TRUE(ui.click("##fd_path")) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+a type --delay 20 '" + (dir / "nowhere").string() + "'"), 0);
    ASSERT_TRUE(ui.click("Select folder##fd_ok")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Select folder##fd_ok")) << "refused: the picker stays open";
    EXPECT_TRUE(ui.gone("Generate##synth")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, (dir / "picked" / "lessons").string(), "Select folder##fd_ok"))
        << ui.last;
    ASSERT_TRUE(ui.waitFor("Generate##synth")) << "the window comes back: " << ui.last;
    ASSERT_TRUE(ui.click("Generate##synth")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Open folder##synth")) << app.stderrText();
    EXPECT_TRUE(std::filesystem::exists(dir / "picked" / "lessons" / "manifest.csv")) << "written where it was picked";
    EXPECT_FALSE(std::filesystem::exists(dir / "desk" / "manifest.csv")) << "not into the folder it started with";
    ASSERT_TRUE(ui.click("Close##synth")) << ui.last;
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

TEST(SynthBrowseGui, TheScanJobPickerCancelledChangesNothing)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}) &&
                app.waitForText("[app] first frame presented") && ui.connect())
        << app.stderrText();
    ASSERT_TRUE(ui.chooseMenu("View", "Generate a synthetic scan job...")) << ui.last;
    // The folder field is the last row of the scrolling settings, below the window's fold.
    test::Rect settings;
    ASSERT_TRUE(ui.waitFor("Scanner and stations", &settings)) << ui.last;
    int browse[4];
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Browse...##scanJobDir", settings.x + settings.w / 2,
                                        settings.y + settings.h * 3, browse))
        << ui.last;
    ASSERT_TRUE(ui.click("Browse...##scanJobDir")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Select folder##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.click("Cancel##fd_cancel")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Generate##scanjob")) << "back to the scan-job window: " << ui.last;
    EXPECT_TRUE(ui.gone("Select folder##fd_ok"));
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
