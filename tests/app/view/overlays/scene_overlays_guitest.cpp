// The scene overlays in the running program: seen from above, four lines drawn on the command line round a level
// square, all selected; Shift+F over the view makes them a face, and the selected face shows its hatch (cyan
// lines) over the cloud in the middle of the view, where no line runs. A project of the cloud and a sloping 3D
// surface with contours on shows the contour lines in the layer's yellow.
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <thread>

namespace zelt {
namespace {

// Pixels of the hatch colour (60, 230, 255 at alpha 200, over the selected face's fill or the cloud): the
// cube's points are never so blue and green at once.
std::size_t hatchPixels(const test::Image& image)
{
    std::size_t n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            if (p[0] < 140 && p[1] > 190 && p[2] > 150) ++n;
        }
    return n;
}

void type(test::Ui& ui, const std::string& text) { ui.send("type --delay 50 '" + text + "'"); }

TEST(SceneOverlaysGui, ASelectedFaceIsHatchedOverTheCloud)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()})) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    test::Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;

    // Looking down Z (the axis ball's Z end), a level 50 m square about the cube's middle faces the camera.
    ASSERT_TRUE(ui.click("Z axis")) << ui.last;
    const double c[3] = {1050, 2050, 150};
    const double corners[5][2] = {{-25, -25}, {25, -25}, {25, 25}, {-25, 25}, {-25, -25}};
    test::Rect input;
    ASSERT_TRUE(ui.waitFor("##cadin", &input)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + input.centre() + " click 1"), 0);
    type(ui, "LINE ");
    for (const auto& k : corners) {
        char point[96];
        std::snprintf(point, sizeof point, "#%.3f,%.3f,%.3f ", c[0] + k[0], c[1] + k[1], c[2]);
        type(ui, point);
    }
    type(ui, " ");
    for (const char* text : {"SELECT ", "ALL ", " "}) type(ui, text);

    // The selected square shows cyan (once the view has drawn it): its box on the screen, taken once two shots in
    // a row agree (the camera's turn to the Z end may still be under way on a busy machine).
    test::Image shown;
    int left = 0, right = -1, top = 0, bottom = -1;
    for (int before[4] = {0, -1, 0, -1};
         !(right - left > 60 && before[0] == left && before[1] == right && before[2] == top && before[3] == bottom) &&
         !test::pastTestDeadline();) {
        before[0] = left, before[1] = right, before[2] = top, before[3] = bottom;
        test::Ui::nudge();
        ASSERT_TRUE(test::screenshot(dir / "selected.ppm", view, shown));
        left = shown.width, right = -1, top = shown.height, bottom = -1;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width - 140; ++x) {  // not the toolbar column
                const unsigned char* p = shown.at(x, y);
                if (p[0] < 60 && p[1] > 200 && p[2] > 230)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    ASSERT_GT(right - left, 60) << "the square is drawn selected";
    ASSERT_GT(bottom - top, 60);
    const int mx = view.x + (left + right) / 2, my = view.y + (top + bottom) / 2;

    const test::Rect middle{mx - 40, my - 40, 80, 80, {}};
    test::Image before, after;
    ASSERT_TRUE(test::screenshot(dir / "before.ppm", middle, before));
    ASSERT_GT(test::cloudPixels(before), 1000u) << "the cloud fills the middle";
    EXPECT_LT(hatchPixels(before), 40u) << "the selected lines run round the square, not through its middle";

    // A click on the axis ball's Z end (the view it already shows) leaves the command line with the selection
    // kept; Shift+F over the view makes the face.
    ASSERT_TRUE(ui.click("Z axis")) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(mx + 10) + " " + std::to_string(my + 10) +
                             " keydown shift key f keyup shift"),
              0);
    std::size_t hatched = 0;
    for (int i = 0; hatched < 300 && !test::pastTestDeadline(); ++i) {
        test::Ui::nudge();
        ASSERT_TRUE(test::screenshot(dir / "after.ppm", middle, after));
        hatched = hatchPixels(after);
    }
    ASSERT_TRUE(test::screenshot(dir / "hatch.ppm", view, after));
    EXPECT_GE(hatched, 300u) << "the face's hatch crosses the middle: " << app.stderrText();

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// Pixels of layer "0"'s yellow (255, 234, 0): neither the cube's points nor the surface's grey fill.
std::size_t yellowPixels(const test::Image& image)
{
    std::size_t n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            if (p[0] > 200 && p[1] > 190 && p[2] < 90) ++n;
        }
    return n;
}

TEST(SceneOverlaysGui, ASurfacesContourLinesAreDrawnOverTheView)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    // The project: the cube and a surface sloping through it from 100 m to 200 m, contours every 2 m.
    const auto pack = dir / "slope.zelta";
    {
        VrShared scene;
        Surface3d s;
        s.name = "Slope";
        s.vertices = {{1000, 2000, 100}, {1100, 2000, 200}, {1100, 2100, 200}, {1000, 2100, 100}};
        s.triangles = {{0, 1, 2}, {0, 2, 3}};
        s.contours.show = true;
        s.contours.majorStep = 10;
        s.contours.minorStep = 2;
        scene.surfaces.push_back(s);
        ASSERT_EQ(test::writeProjectPack(pack, scene, {las.string()}), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    test::Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    // Not the toolbar column nor the status strip.
    const test::Rect inside{view.x, view.y, view.w - 140, view.h - 70, {}};
    test::Image shot;
    std::size_t yellow = 0;
    for (int i = 0; yellow < 400 && !test::pastTestDeadline(); ++i) {
        test::Ui::nudge();
        ASSERT_TRUE(test::screenshot(dir / "contours.ppm", inside, shot));
        yellow = yellowPixels(shot);
    }
    EXPECT_GE(yellow, 400u) << "the contour lines show: " << app.stderrText();

    ui.pipe.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    test::answerQuitQuestion(&app);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
