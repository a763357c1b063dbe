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
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "before.ppm", view, before,
                                      [](const test::Image& image) { return test::cloudPixels(image) > 2000u; }));
    ASSERT_TRUE(ui.bringPanelToFront("Section", "Section slab (hide points outside)"));
    ASSERT_TRUE(ui.click("Section slab (hide points outside)"));
    ASSERT_TRUE(ui.waitFor("Up (Ctrl+Up)##secup")) << "the slab's rows show once it is on: " << ui.last;
    // The axis slab along Z, whatever the start-up project left in plane mode.
    Rect relative;
    ASSERT_TRUE(ui.waitFor("Relative to work plane", &relative));
    if (relative.checked()) {
        ASSERT_TRUE(ui.click("Relative to work plane"));
    }
    ASSERT_TRUE(ui.waitFor("##e_End")) << ui.last;
    // The slab's top typed after Ctrl+click: 150 m, half way up the cube that runs from 100 m to 200 m.
    Rect end;
    ASSERT_TRUE(ui.waitFor("##e_End", &end));
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + end.centre() + " keydown ctrl click 1 "
                             "keyup ctrl key ctrl+a type --delay 30 150"),
              0);
    ASSERT_EQ(test::sendInput(ui.pipe, "key Return"), 0);
    const std::size_t whole = test::cloudPixels(before);
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "after.ppm", view, after,
                                      [&](const test::Image& image) { return test::cloudPixels(image) * 4 < whole * 3; }));
    const std::size_t cut = test::cloudPixels(after);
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
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + view.centre() + " click 1 key ctrl+Down"),
              0);
    for (int i = 0; slabFrom(downFrom, downTo) && downFrom == upFrom && !test::pastTestDeadline(); ++i) Ui::nudge();
    EXPECT_NEAR(upFrom - downFrom, 0.1, 1e-3) << "Ctrl+Down steps it back by the move step";

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
