// The Layers panel in the running program: layers are added, renamed (a name in use is refused), hidden,
// locked and deleted from their rows; drawing goes with its layer through a rename and a delete; a cloud's eye
// hides the cloud in the 3D view.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

using test::Image;
using test::Rect;
using test::Ui;
using test::cloudPixels;
using test::screenshot;
using test::typeLine;

TEST(LayersPanelGui, LayerRowsAndCloudEyes)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnSample(dir, dir / "survey.las", 100000, app, ui, view));
    Rect field;
    ASSERT_TRUE(ui.find("##cadin", field)) << ui.last;
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname"));
    ASSERT_TRUE(ui.waitFor("0##lname")) << "the first layer is listed: " << ui.last;
    ASSERT_TRUE(ui.waitFor("survey", nullptr, 0, true)) << "the cloud is listed under it: " << ui.last;

    // The cloud's eye hides it in the 3D view and shows it again. The view's middle is looked at (its corners
    // hold the view's own buttons and chips), once the layout has settled and the cloud is drawn.
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    const Rect middle{view.x + view.w / 5, view.y + view.h / 5, view.w * 3 / 5, view.h * 3 / 5, {}};
    const std::size_t area = std::size_t(middle.w) * std::size_t(middle.h);
    Image shown, hidden, again;
    const auto drawn = [&](const Image& image) { return cloudPixels(image) > area / 50; };
    const auto gone = [&](const Image& image) { return cloudPixels(image) < cloudPixels(shown) / 10; };
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "shown.ppm", middle, shown, drawn));
    Rect eye;
    ASSERT_TRUE(ui.find("##cvis", eye)) << ui.last;
    EXPECT_TRUE(eye.checked());
    ASSERT_TRUE(ui.click("##cvis"));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "hidden.ppm", middle, hidden, gone));
    ASSERT_TRUE(ui.find("##cvis", eye));
    EXPECT_FALSE(eye.checked());
    EXPECT_GT(cloudPixels(shown), area / 50) << "the cloud is drawn first";
    EXPECT_LT(cloudPixels(hidden), cloudPixels(shown) / 10) << "its eye shut, the view shows no cloud";
    ASSERT_TRUE(ui.click("##cvis"));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "again.ppm", middle, again, drawn));
    EXPECT_GT(cloudPixels(again), area / 50) << "its eye open again, the cloud is back";

    // The layer's eye hides the cloud on it too.
    ASSERT_TRUE(ui.clickRow("##lvis", 0));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "layer_hidden.ppm", middle, hidden, gone));
    EXPECT_LT(cloudPixels(hidden), cloudPixels(shown) / 10) << "its layer's eye shut, the view shows no cloud";
    ASSERT_TRUE(ui.clickRow("##lvis", 0));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "layer_again.ppm", middle, again, drawn));
    EXPECT_GT(cloudPixels(again), area / 50) << "its layer's eye open again, the cloud is back";

    // A new layer, named as it is added.
    ASSERT_TRUE(ui.click("Add layer##laddtop"));
    ASSERT_TRUE(ui.waitFor("##lrename")) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+a"), 0);
    ASSERT_TRUE(test::typeLine(ui.pipe, "Walls"));
    ASSERT_TRUE(ui.waitFor("Walls##lname")) << ui.last;

    // A rename to a name another layer has is refused: the two layers' items would merge.
    ASSERT_TRUE(ui.doubleClick("Walls##lname", "##lrename")) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+a"), 0);
    ASSERT_TRUE(test::typeLine(ui.pipe, "0"));
    EXPECT_TRUE(ui.waitFor("Walls##lname")) << "the rename was refused";
    Rect r;
    EXPECT_FALSE(ui.find("0##lname", r, 1)) << "no second layer named 0";

    // Eye and padlock of the new layer (the second row of each column).
    ASSERT_EQ(ui.rows("##lvis").size(), 2u) << ui.last;
    ASSERT_TRUE(ui.clickRow("##lvis", 1));
    EXPECT_FALSE(ui.rowChecked("##lvis", 1, false)) << "hidden";
    EXPECT_TRUE(ui.rowChecked("##lvis", 0, true)) << "the other layer stays shown";
    ASSERT_TRUE(ui.clickRow("##lvis", 1));
    EXPECT_TRUE(ui.rowChecked("##lvis", 1, true)) << "shown again";
    ASSERT_TRUE(ui.clickRow("##lock", 1));
    EXPECT_TRUE(ui.rowChecked("##lock", 1, true)) << "locked";
    ASSERT_TRUE(ui.clickRow("##lock", 1));
    EXPECT_FALSE(ui.rowChecked("##lock", 1, false)) << "unlocked";

    // A line drawn on the active layer goes with it through a rename, and an undo brings the old name back.
    ASSERT_TRUE(ui.click("Walls##lname"));
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + field.centre() + " click 1"), 0);
    for (const char* text : {"LINE", "#0,0,0", "#2,0,0", ""}) ASSERT_TRUE(test::typeLine(ui.pipe, text));
    Rect loose, walls;
    ASSERT_TRUE(ui.waitFor("   Drawings (1)##loose", &loose)) << ui.last;
    ASSERT_TRUE(ui.find("Walls##lname", walls));
    EXPECT_GT(loose.y, walls.y) << "the line lies on the new layer";
    ASSERT_TRUE(ui.doubleClick("Walls##lname", "##lrename")) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+a"), 0);
    ASSERT_TRUE(test::typeLine(ui.pipe, "Kerbs"));
    Rect kerbs;
    ASSERT_TRUE(ui.waitFor("Kerbs##lname", &kerbs)) << ui.last;
    ASSERT_TRUE(ui.find("   Drawings (1)##loose", loose));
    EXPECT_GT(loose.y, kerbs.y) << "the line went with the renamed layer";
    // Back to the old name for the steps below (the rename's undo step is checked headless).
    ASSERT_TRUE(ui.doubleClick("Kerbs##lname", "##lrename")) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+a"), 0);
    ASSERT_TRUE(test::typeLine(ui.pipe, "Walls"));
    ASSERT_TRUE(ui.waitFor("Walls##lname", &walls)) << ui.last;

    // A layer holding drawing asks before it goes; its line moves to the first layer.
    ASSERT_TRUE(ui.click("X", 1));
    ASSERT_TRUE(ui.waitFor("Delete layer")) << ui.last;
    ASSERT_TRUE(ui.click("Delete layer"));
    EXPECT_TRUE(ui.gone("Walls##lname")) << ui.last;
    EXPECT_TRUE(ui.waitFor("   Drawings (1)##loose")) << "the line was moved, not lost";

    // A layer without content goes at once.
    ASSERT_TRUE(ui.click("Add layer##laddtop"));
    ASSERT_TRUE(ui.waitFor("##lrename"));
    ASSERT_TRUE(test::typeLine(ui.pipe, ""));
    ASSERT_TRUE(ui.waitFor("Layer 1##lname")) << ui.last;

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);  // the drawn line is unsaved
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
