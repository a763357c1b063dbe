// Keys typed while a frame is slow reach the field they were typed for, in the real window: the program is held
// busy on purpose (the automation pipe's test-only slow frame), and meanwhile the click into the Open dialog's
// path field, Ctrl+A, an absolute folder path and Enter go to the X server in one burst. The program takes
// them all in one batch of events, as a loaded machine does, and the dialog lists that folder: no character of
// the path was lost (a lost leading "/" names a folder that does not exist).
#include "app/shell/slow_frame.h"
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
    test::Ui ui;
    ASSERT_TRUE(test::startForBursts(dir.path(), app, ui));
    int rect[4];
    if (!test::findShownItem(ui.pipe, "Browse...", rect)) { ASSERT_TRUE(ui.click("Open")) << "the Open panel's tab"; }
    ASSERT_TRUE(ui.click("Browse..."));
    test::Rect field;
    ASSERT_TRUE(ui.waitFor("##fd_path", &field));
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(ui.find("##fd_path", field));
    // The slow frame begins before the burst is sent, and lasts well beyond it.
    ASSERT_TRUE(test::holdNextFrameBusy(ui));
    ASSERT_EQ(test::runShell("xdotool mousemove " + field.centre() + " click 1 key ctrl+a type --args 1 --delay 8 '" +
                             folder.string() + "' key Return"),
              0);
    // Waited for until the test's deadline, not for a number of frames: on a loaded machine the X server may hand
    // the burst over well after xdotool has sent it, while the program turns idle frames.
    const bool listed = ui.waitFor("only_here.las");
    if (!listed) test::screenshot("typed_burst_lost.png");
    EXPECT_TRUE(listed) << "the dialog lists " << folder << " after the burst";
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A name typed into the Save dialog and Save clicked, in one burst while the program is busy: the file is written
// under the whole name (the click does not take the field's last characters with it).
TEST(TypedBurstGui, ANameTypedAndSaveClickedInOneBurstWhileTheProgramIsBusyNamesTheFile)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(test::startForBursts(dir.path(), app, ui));
    test::Rect field, save;
    bool asked = false;
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        // The program's keys reach it once no text field holds the keyboard: a click on the view's tab first.
        ASSERT_TRUE(ui.click("Spectator 3D"));
        ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+shift+s"), 0);
        asked = attempt == 2 ? ui.waitFor("##fd_path", &field) : ui.shownWithinFrames("##fd_path", 30, &field);
    }
    ASSERT_TRUE(asked) << "the save dialog opens";
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(ui.find("##fd_path", field));
    ASSERT_TRUE(ui.find("Save##fd_ok", save));
    // Capitals: each Shift let go ends a frame of the field's input, so the name reaches the field over many frames.
    const std::string name = "RiverBankSurveyOfTheSecondDayAtTheWestEnd";
    ASSERT_TRUE(test::holdNextFrameBusy(ui));
    ASSERT_EQ(test::runShell("xdotool mousemove " + field.centre() + " click 1 key ctrl+a type --args 1 --delay 8 '" +
                             (dir / name).string() + "'"),
              0);
    // Save is clicked as soon as the field has the keyboard (the pointer waits for that, or the click into the
    // field would land where it has moved to), while the name is still on its way to the field.
    ASSERT_TRUE(test::waitTextInput(ui.pipe));
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + save.centre() + " click 1"), 0);
    const bool saved = app.waitForText("[project] Project saved: " + name + ".zelta (");
    if (!saved) test::screenshot("typed_burst_save_lost.png");
    EXPECT_TRUE(saved) << app.stderrText();
    EXPECT_TRUE(fs::exists(dir / (name + ".zelta")));
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
