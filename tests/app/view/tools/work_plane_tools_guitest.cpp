// The work-plane tools in the running program: seen from the front, a right-click on a 100 m cube of points and
// "Match horizontal work plane here" fit a level plane where the sphere sits; with the section slab on and
// relative to the work plane, only a thin band of points at the clicked height stays in the picture. The cube
// lies far from the world origin, so a plane kept in the wrong coordinates would leave the picture empty. The
// active plane's frame is drawn around its origin, in the handles' colour while they show.
#include "app/panel_driver.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

struct CloudRows {
    std::size_t pixels = 0;
    double meanRow = 0;
};

CloudRows cloudRows(const test::Image& image)
{
    CloudRows r;
    double sum = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = &image.rgb[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3];
            if (std::abs(p[0] - 13) + std::abs(p[1] - 15) + std::abs(p[2] - 23) > 30) {
                ++r.pixels;
                sum += y;
            }
        }
    if (r.pixels) r.meanRow = sum / double(r.pixels);
    return r;
}

TEST(ViewWorkPlaneToolsGui, APlaneMatchedOnTheCloudCastsASlabAtTheClickedHeight)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 50000, app, ui, view));
    // The studio skin's task bar floats over the picture this test measures: it is put away first.
    ASSERT_TRUE(ui.click("##tbarx")) << ui.last;

    // From the front, orthographic: heights run down the picture.
    ASSERT_TRUE(ui.click("Y axis"));
    ASSERT_TRUE(ui.click("ORTHO"));
    test::settleFrames(ui.pipe, 30);
    test::Image before;
    ASSERT_TRUE(test::screenshot(dir / "before.ppm", view, before));
    const CloudRows whole = cloudRows(before);
    ASSERT_GT(whole.pixels, 5000u) << "the cube is drawn";

    // A right-click a quarter down the cube, the menu's entry, the sphere grown by moving away, a click.
    const int clickX = view.x + view.w / 2, clickY = view.y + int(whole.meanRow) - view.h / 8;
    const std::string at = std::to_string(clickX) + " " + std::to_string(clickY);
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at + " click 3"), 0);
    ASSERT_TRUE(ui.click("Match horizontal work plane here")) << ui.last;
    ASSERT_TRUE(ui.waitFor("MATCH HORIZONTAL", nullptr, 0, true)) << "the sphere's prompt: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(clickX + 80) + " " + std::to_string(clickY) +
                             " click 1"),
              0);
    if (!ui.waitFor("Horizontal work plane matched to the points in the sphere", nullptr, 0, true)) {
        ui.waitFor("work plane", nullptr, 0, true);
        FAIL() << "no match: " << ui.last;
    }

    // The section slab on, relative to the work plane: the matched plane's slab cuts.
    ASSERT_TRUE(ui.bringPanelToFront("Section", "Section slab (hide points outside)"));
    ASSERT_TRUE(ui.click("Section slab (hide points outside)"));
    Rect relative;
    ASSERT_TRUE(ui.waitFor("Relative to work plane", &relative));
    if (!relative.checked()) {
        ASSERT_TRUE(ui.click("Relative to work plane"));
    }
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + view.centre()), 0);
    test::settleFrames(ui.pipe, 30);
    test::Image after;
    ASSERT_TRUE(test::screenshot(dir / "after.ppm", view, after));
    const CloudRows band = cloudRows(after);
    EXPECT_LT(band.pixels * 5, whole.pixels) << "a 1 m slab of a 100 m cube: " << band.pixels << " of " << whole.pixels;
    EXPECT_GT(band.pixels, 20u) << "the points at the plane stay";
    EXPECT_NEAR(band.meanRow, double(clickY - view.y), double(view.h) / 12.0) << "the band lies at the clicked height";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

bool near(const unsigned char* p, int r, int g, int b, int tolerance)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// The centre dot is drawn opaque: its pixels give the plane origin on the screen.
int centreDotPixels(const test::Image& image, int& ox, int& oy)
{
    double sumX = 0, sumY = 0;
    int dots = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (near(image.at(x, y), 140, 225, 255, 2)) {
                sumX += x, sumY += y;
                ++dots;
            }
    if (dots) ox = int(std::lround(sumX / dots)), oy = int(std::lround(sumY / dots));
    return dots;
}

int orangePixels(const test::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += near(image.at(x, y), 255, 165, 40, 2);
    return n;
}

// Seen from the top, a level plane matched on the cube in the middle of the view, then the pointer off to a
// corner (so no hover changes the picture) and the view as it shows the plane with its handles hidden.
void matchLevelPlaneFromTop(const test::TempDir& dir, test::AppProcess& app, Ui& ui, Rect& view, test::Image& hidden)
{
    ASSERT_NO_FATAL_FAILURE(test::startOnCubeFromTop(dir, 50000, app, ui, view));
    const int clickX = view.x + view.w / 2, clickY = view.y + view.h / 2;
    const std::string at = std::to_string(clickX) + " " + std::to_string(clickY);
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + at + " click 3"), 0);
    ASSERT_TRUE(ui.click("Match horizontal work plane here")) << ui.last;
    ASSERT_TRUE(ui.waitFor("MATCH HORIZONTAL", nullptr, 0, true)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(clickX + 40) + " " + std::to_string(clickY) +
                             " click 1"),
              0);
    ASSERT_TRUE(ui.waitFor("Horizontal work plane matched to the points in the sphere", nullptr, 0, true)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(view.x + 20) + " " + std::to_string(view.y + view.h - 20)),
              0);
    ASSERT_TRUE(test::screenshot(dir / "hidden.ppm", view, hidden));
}

// Seen from the top, a level plane matched on the cube draws its square frame with the two mid-lines around its
// centre dot; a click on the dot shows the handles and the frame turns from blue to orange.
TEST(ViewWorkPlaneToolsGui, TheActivePlaneDrawsItsFrameBlueAndOrangeWhileItsHandlesShow)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    test::Image hidden;
    ASSERT_NO_FATAL_FAILURE(matchLevelPlaneFromTop(dir, app, ui, view, hidden));
    int ox = 0, oy = 0;
    ASSERT_GT(centreDotPixels(hidden, ox, oy), 20) << "the plane's centre dot";
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(view.x + ox) + " " + std::to_string(view.y + oy) +
                             " click 1 mousemove " + std::to_string(view.x + 20) + " " +
                             std::to_string(view.y + view.h - 20)),
              0);
    test::Image handles;
    ASSERT_TRUE(test::screenshot(dir / "handles.ppm", view, handles));
    ASSERT_GT(orangePixels(handles), 20) << "the click on the dot shows the handles";
    // The frame's pixels: blue before, orange after (the cloud under them stays the same), and the centre dot.
    int left = handles.width, right = -1, top = handles.height, bottom = -1, onRow = 0, onColumn = 0, frame = 0;
    for (int y = 0; y < handles.height; ++y)
        for (int x = 0; x < handles.width; ++x) {
            const unsigned char* b = hidden.at(x, y);
            const unsigned char* o = handles.at(x, y);
            // Red up and blue down: the faint mid-lines too.
            if (o[0] - b[0] < 30 || b[2] - o[2] < 30) continue;
            ++frame;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            if (std::abs(y - oy) <= 1 && std::abs(x - ox) > 15) ++onRow;
            if (std::abs(x - ox) <= 1 && std::abs(y - oy) > 15) ++onColumn;
        }
    ASSERT_GT(frame, 200) << "the frame changed colour";
    const int w = right - left, h = bottom - top;
    EXPECT_GT(w, 60) << "a square of some size around the origin";
    EXPECT_NEAR(double(w), double(h), 0.06 * w) << "a square seen from above";
    EXPECT_NEAR((left + right) / 2.0, ox, 3.0) << "centred on the origin";
    EXPECT_NEAR((top + bottom) / 2.0, oy, 3.0);
    EXPECT_GT(onRow, w / 3) << "the mid-line along X";
    EXPECT_GT(onColumn, h / 3) << "the mid-line along Y";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A locked plane stays drawn where it is, frame and centre dot; a click on the dot shows no handles.
TEST(ViewWorkPlaneToolsGui, ALockedPlaneIsDrawnButItsHandlesDoNotShow)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect view;
    test::Image unlocked;
    ASSERT_NO_FATAL_FAILURE(matchLevelPlaneFromTop(dir, app, ui, view, unlocked));
    int ox = 0, oy = 0;
    const int dotsUnlocked = centreDotPixels(unlocked, ox, oy);
    const int orangeBefore = orangePixels(unlocked);  // the handles hidden
    ASSERT_GT(dotsUnlocked, 20) << "the plane's centre dot";

    // The matched plane's padlock in the Work plane panel: the second row, under the start-up's "ORIGIN" plane.
    // The locked plane's tilt can no longer be edited.
    const std::string corner = std::to_string(view.x + 20) + " " + std::to_string(view.y + view.h - 20);
    ASSERT_TRUE(ui.bringPanelToFront("Work plane", "New##wpnew")) << ui.last;
    Rect newButton;
    ASSERT_TRUE(ui.find("New##wpnew", newButton)) << ui.last;
    std::smatch window;
    ASSERT_TRUE(std::regex_search(newButton.reply, window, std::regex(R"re("window":"([^"]*)")re"))) << newButton.reply;
    ASSERT_TRUE(ui.clickIn(window[1], "##lock", 1)) << ui.last;
    bool tiltLocked = false;
    for (int i = 0; i < 50 && !tiltLocked; ++i) {
        Rect tilt;
        tiltLocked = ui.findIn(window[1], "Tilt", 0, tilt) && tilt.reply.find("\"disabled\":true") != std::string::npos;
        if (!tiltLocked) Ui::nudge();
    }
    ASSERT_TRUE(tiltLocked) << "the active plane is locked: " << ui.last;
    // The panel may have taken a part of the window: the view is measured again.
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    view = Ui::drawingArea(view);
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + corner), 0);
    test::Image locked;
    ASSERT_TRUE(test::screenshot(dir / "locked.ppm", view, locked));
    int lx = 0, ly = 0;
    EXPECT_GT(centreDotPixels(locked, lx, ly), dotsUnlocked / 2) << "the locked plane is drawn";
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(view.x + lx) + " " + std::to_string(view.y + ly) +
                             " click 1 mousemove " + corner),
              0);
    test::Image clicked;
    ASSERT_TRUE(test::screenshot(dir / "clicked.ppm", view, clicked));
    EXPECT_LE(orangePixels(clicked), orangeBefore + 5) << "a locked plane's handles do not show";
    EXPECT_GT(centreDotPixels(clicked, lx, ly), dotsUnlocked / 2);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
