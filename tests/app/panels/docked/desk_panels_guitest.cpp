// The Work plane, Controls, Debug options and VR mirror panels in the running program: a new work plane is made
// active and cleared from its panel, and the settings panels show their rows with their defaults.
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(DeskPanelsGui, TheWorkPlanePanelSetsAndClearsTheWorkPlaneAndControlsShowTheirDefaults)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnSample(dir, dir / "survey.las", 20000, app, ui, view));

    ASSERT_TRUE(ui.bringPanelToFront("Work plane", "New##wpnew"));
    ASSERT_TRUE(ui.waitFor("New##wpnew")) << ui.last;
    Rect tilt;
    ASSERT_TRUE(ui.waitFor("Tilt", &tilt)) << ui.last;
    EXPECT_NE(tilt.reply.find("\"disabled\":true"), std::string::npos) << "no work plane yet: no pose to edit";
    const std::size_t before = ui.rows("##nm").size();
    ASSERT_TRUE(ui.click("New##wpnew"));
    for (int i = 0; ui.rows("##nm").size() == before && !test::pastTestDeadline(); ++i) Ui::nudge();
    EXPECT_EQ(ui.rows("##nm").size(), before + 1) << "a saved plane was added: " << ui.last;
    for (int i = 0; ui.find("Tilt", tilt) && tilt.reply.find("\"disabled\":true") != std::string::npos && !test::pastTestDeadline(); ++i)
        Ui::nudge();
    EXPECT_EQ(tilt.reply.find("\"disabled\":true"), std::string::npos) << "the new plane is active: its pose can be edited";

    ASSERT_TRUE(ui.click("Set / clear"));
    ASSERT_TRUE(ui.click("Reset work plane"));
    for (int i = 0; ui.find("Tilt", tilt) && tilt.reply.find("\"disabled\":true") == std::string::npos && !test::pastTestDeadline(); ++i)
        Ui::nudge();
    EXPECT_NE(tilt.reply.find("\"disabled\":true"), std::string::npos) << "without a work plane there is no pose";

    ASSERT_TRUE(ui.bringPanelToFront("Controls", "Show wrist HUD"));
    // The rows show the scene's values (the program's start values, not the panel's own).
    Rect r;
    ASSERT_TRUE(ui.waitFor("Show wrist HUD", &r)) << ui.last;
    ASSERT_TRUE(ui.find("Blender navigation", r));
    EXPECT_FALSE(r.checked());
    EXPECT_FALSE(ui.find("Emulate 3-button mouse", r)) << "shown only under Blender navigation";
    ASSERT_TRUE(ui.find("Sticky selections", r));
    EXPECT_FALSE(r.checked());
    EXPECT_TRUE(ui.find("Move acceleration", r));
    Rect smooth;
    ASSERT_TRUE(ui.find("Smooth controller motion", smooth));
    const bool smoothing = smooth.checked();
    EXPECT_EQ(ui.find("##p_Samples", r), smoothing) << "the samples row shows only with smoothing on";
    ASSERT_TRUE(ui.click("Smooth controller motion"));
    for (int i = 0; ui.find("##p_Samples", r) == smoothing && !test::pastTestDeadline(); ++i) Ui::nudge();
    EXPECT_NE(ui.find("##p_Samples", r), smoothing) << "switching smoothing shows or hides its samples row";

    // Without a VR session the mirror panel shows its rate and the place where the headset's view will be.
    ASSERT_TRUE(ui.bringPanelToFront("VR mirror", "Rate")) << ui.last;
    ASSERT_TRUE(ui.find("Rate", r)) << ui.last;
    EXPECT_NE(r.reply.find("VR mirror"), std::string::npos) << "the rate slider is the mirror panel's: " << r.reply;

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
