// The numpad panel keys in the running program: Ctrl+Num + hides Layers, which starts shown behind another tab of
// the left region, and the next press shows it again at the front; the status line says what each press did.
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// Ctrl+Num + until the status line says `status`. Each press the program sees flips the panel, and a press can be
// seen twice on a busy machine (a tap no early frame saw is sent again): so the key is pressed again while the
// status says otherwise, and each press waits a number of the program's frames for its line.
bool pressUntil(Ui& ui, const std::string& status)
{
    for (int press = 0; press < 6; ++press) {
        if (!ui.send("key ctrl+KP_Add")) return false;
        if (press == 5 ? ui.waitFor(status, nullptr, 0, true) : ui.shownWithinFrames(status, 30, nullptr, 0, true))
            return true;
    }
    return false;
}

TEST(PanelKeysGui, CtrlNumPlusHidesLayersBehindAnotherTabAndShowsItAgainInFront)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view, window, tab;
    // Whether any item of the panel's name is listed: its tab (in sight or past the strip's end) or its contents.
    auto listed = [&] {
        ui.find("Layers", tab);
        return ui.last.find("\"found\":true") != std::string::npos;
    };
    ASSERT_NO_FATAL_FAILURE(test::startOnSample(dir, dir / "survey.las", 20000, app, ui, view));
    ASSERT_FALSE(ui.panelDrawn("Layers", window)) << "Layers starts behind another tab";
    ASSERT_TRUE(listed()) << ui.last;

    // The window takes the keys once it was clicked.
    ASSERT_TRUE(ui.send("mousemove " + view.centre() + " click 1"));
    ASSERT_TRUE(pressUntil(ui, "Layers: hidden")) << ui.last;
    test::settleFrames(ui.pipe, 3);
    EXPECT_FALSE(listed()) << "its tab left the strip: " << ui.last;
    EXPECT_FALSE(ui.panelDrawn("Layers", window));

    ASSERT_TRUE(pressUntil(ui, "Layers: shown")) << ui.last;
    ASSERT_TRUE(ui.panelDrawnWithin("Layers", -1, window)) << "shown at the front of its region: " << ui.last;
    EXPECT_TRUE(ui.waitFor("0##lname")) << "its first layer row: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
