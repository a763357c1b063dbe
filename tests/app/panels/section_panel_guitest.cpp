// The Section panel in the running program: the axis slab switched on and its top typed hides the upper half of a
// 100 m cube in the picture; the panel's Up button and Ctrl+Down in the view step it and say where it is.
#include "app/panel_driver.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(SectionPanelGui, TheSlabHidesTheCloudOutsideItAndStepsWithTheButtonsAndKeys)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, view));

    test::Image before, after;
    Ui::nudge();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(test::screenshot(dir / "before.ppm", view, before));
    ASSERT_TRUE(ui.bringPanelToFront("KP_8", view.centre(), "Section slab (hide points outside)"));
    ASSERT_TRUE(ui.click("Section slab (hide points outside)"));
    ASSERT_TRUE(ui.waitFor("Up (Ctrl+Up)##secup")) << "the slab's rows show once it is on: " << ui.last;
    // The axis slab along Z, whatever the start-up project left in plane mode.
    Rect relative;
    ASSERT_TRUE(ui.waitFor("Relative to work plane", &relative));
    if (relative.checked()) ASSERT_TRUE(ui.click("Relative to work plane"));
    ASSERT_TRUE(ui.waitFor("##e_End")) << ui.last;
    // The slab's top typed after Ctrl+click: 150 m, half way up the cube that runs from 100 m to 200 m.
    Rect end;
    ASSERT_TRUE(ui.waitFor("##e_End", &end));
    ASSERT_EQ(test::runShell("xdotool mousemove " + end.centre() + " sleep 0.3 keydown ctrl sleep 0.1 click 1 sleep 0.2 "
                             "keyup ctrl sleep 0.3 keydown ctrl+a sleep 0.25 keyup ctrl+a sleep 0.2 type --delay 30 150"),
              0);
    ASSERT_EQ(test::runShell("xdotool sleep 0.2 keydown Return sleep 0.2 keyup Return sleep 0.3"), 0);
    Ui::nudge();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(test::screenshot(dir / "after.ppm", view, after));
    const std::size_t whole = test::cloudPixels(before), cut = test::cloudPixels(after);
    EXPECT_GT(whole, 2000u) << "the cube is drawn";
    EXPECT_LT(cut * 4, whole * 3) << "the slab holds the lower half of the cube: " << cut << " of " << whole;
    EXPECT_GT(cut * 4, whole) << "the points inside the slab stay: " << cut << " of " << whole;
    test::screenshot("section_panel.png");

    // The status line says where the slab went: one step up, then one down with the key over the view.
    auto slabFrom = [&ui](double& from, double& to) {
        Rect r;
        std::smatch n;
        return ui.waitFor("Section slab: Z from ", &r, 0, true) &&
               std::regex_search(r.reply, n, std::regex(R"re(Section slab: Z from (-?[0-9.]+) to (-?[0-9.]+) m)re")) &&
               (from = std::stod(n[1]), to = std::stod(n[2]), true);
    };
    double upFrom = 0, upTo = 0, downFrom = 0, downTo = 0;
    ASSERT_TRUE(ui.click("Up (Ctrl+Up)##secup"));
    ASSERT_TRUE(slabFrom(upFrom, upTo)) << ui.last;
    EXPECT_NEAR(upTo, 150.1, 0.05) << "one step of 0.1 m up from the typed top";
    ASSERT_EQ(test::runShell("xdotool mousemove " + view.centre() + " sleep 0.3 click 1 sleep 0.3 keydown ctrl+Down "
                             "sleep 0.2 keyup ctrl+Down sleep 0.3"),
              0);
    for (int i = 0; i < 20 && slabFrom(downFrom, downTo) && downFrom == upFrom; ++i) Ui::nudge();
    EXPECT_NEAR(upFrom - downFrom, 0.1, 1e-3) << "Ctrl+Down steps it back by the move step";

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
