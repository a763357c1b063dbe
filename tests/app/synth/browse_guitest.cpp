// The synthetic-data windows' "Browse..." buttons in the running program: the folder picker opens over the
// window, a folder it answers with is where the job writes, a cancelled pick leaves the folder as it was, and
// each button is drawn whole, its label inside it and the button inside the window that holds it.
#include "app/panel_driver.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// A number field of an item's snapshot ("label_w", "frame_pad_x"); -1 when absent.
double itemNumber(const Rect& item, const std::string& field)
{
    std::smatch m;
    return std::regex_search(item.reply, m, std::regex("\"" + field + "\":(-?[0-9.eE+-]+)")) ? std::stod(m[1]) : -1;
}

// The button's whole label fits inside it, and its right edge inside its window's.
void expectDrawnWhole(Ui& ui, const std::string& label)
{
    Rect button, window;
    ASSERT_TRUE(ui.find(label, button)) << ui.last;
    ASSERT_TRUE(ui.windowClip(button, window)) << ui.last;
    const double text = itemNumber(button, "label_w"), pad = itemNumber(button, "frame_pad_x");
    ASSERT_GT(text, 0) << button.reply;
    EXPECT_LE(text + 2 * pad, button.w + 1) << label << ": the label is wider than its button: " << button.reply;
    EXPECT_LE(button.x + button.w, window.x + window.w) << label << " passes its window's right edge: " << window.reply;
    EXPECT_GE(button.x, window.x) << window.reply;
}

// The program started on the test's folder with its desktop in dir/desk, the first frame shown and the
// automation connected.
void startWithDesktopIn(const test::TempDir& dir, test::AppProcess& app, Ui& ui)
{
    ASSERT_TRUE(app.start(dir.path(), {"XDG_DESKTOP_DIR=" + (dir / "desk").string()}) &&
                app.waitForText("[app] first frame presented") && ui.connect())
        << app.stderrText();
}

// The scan-job window opened and its settings scrolled until the folder row's Browse button shows (the last row,
// below the window's fold).
void showScanJobBrowse(Ui& ui)
{
    ASSERT_TRUE(ui.chooseMenu("View", "Generate a synthetic scan job...")) << ui.last;
    Rect settings;
    ASSERT_TRUE(ui.waitFor("Scanner and stations", &settings)) << ui.last;
    int browse[4];
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Browse...##scanJobDir", settings.x + settings.w / 2,
                                        settings.y + settings.h * 3, browse))
        << ui.last;
}

TEST(SynthBrowseGui, TheCloudsWindowWritesIntoTheFolderPicked)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    std::filesystem::create_directories(dir / "picked" / "lessons");
    test::AppProcess app;
    Ui ui;
    ASSERT_NO_FATAL_FAILURE(startWithDesktopIn(dir, app, ui));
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
    ASSERT_NO_FATAL_FAILURE(startWithDesktopIn(dir, app, ui));
    ASSERT_NO_FATAL_FAILURE(showScanJobBrowse(ui));
    ASSERT_TRUE(ui.click("Browse...##scanJobDir")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Select folder##fd_ok")) << ui.last;
    ASSERT_TRUE(ui.click("Cancel##fd_cancel")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Generate##scanjob")) << "back to the scan-job window: " << ui.last;
    EXPECT_TRUE(ui.gone("Select folder##fd_ok"));
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

TEST(SynthBrowseGui, BothBrowseButtonsAreDrawnWholeInsideTheirWindows)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    ASSERT_NO_FATAL_FAILURE(startWithDesktopIn(dir, app, ui));
    ASSERT_TRUE(ui.chooseMenu("View", "Generate synthetic clouds...")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Browse...##synthDir")) << ui.last;
    ASSERT_NO_FATAL_FAILURE(expectDrawnWhole(ui, "Browse...##synthDir"));
    ASSERT_TRUE(ui.click("Close##synth")) << ui.last;

    ASSERT_NO_FATAL_FAILURE(showScanJobBrowse(ui));
    test::settleFrames(ui.pipe, 3);
    ASSERT_NO_FATAL_FAILURE(expectDrawnWhole(ui, "Browse...##scanJobDir"));
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
