// A project keeps its view: saved with the view turned and zoomed and its cloud coloured by class, it opens again
// in a fresh program showing the same picture, not the cloud framed anew in its own colours.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// The share of pixels that differ clearly between two pictures of one size.
double changedShare(const test::Image& a, const test::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) + std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 60)
            ++changed;
    return double(changed) / double(a.rgb.size() / 3);
}

// The view's picture with the pointer off it, once two pictures a few frames apart agree (the streamed points have
// come), or after a hundred and fifty frames.
void stillPicture(const test::TempDir& dir, Ui& ui, const std::string& name, test::Image& out)
{
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    const Rect drawing = Ui::drawingArea(shown);
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(drawing.x + 10) + " " + std::to_string(drawing.y + drawing.h - 10)));
    test::Image last;
    for (int round = 0; round < 30 && !test::pastTestDeadline(); ++round) {
        test::settleFrames(ui.pipe, 5);
        ASSERT_TRUE(test::screenshot(dir / (name + ".ppm"), drawing, out));
        if (changedShare(last, out) < 0.002) return;
        last = out;
    }
}

// Whether "Colour by classification" is ticked, once it shows ticked or after two seconds.
bool classColoursOn(Ui& ui)
{
    int r[4] = {};
    if (!test::openPanelTab(ui.pipe, "Point cloud edit", "Colour by classification", r)) return false;
    for (int i = 0; i < 20; ++i) {
        Rect box;
        if (ui.find("Colour by classification", box) && box.checked()) return true;
        Ui::nudge();
    }
    return false;
}

TEST(ProjectLandingGui, AReopenedProjectShowsTheViewAndClassColoursItWasSavedWith)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing));
    test::Image framed;
    ASSERT_NO_FATAL_FAILURE(stillPicture(dir, ui, "framed", framed));

    // Coloured by class, then turned by a left drag and brought nearer by the wheel.
    for (int attempt = 0; attempt < 3 && !classColoursOn(ui); ++attempt)
        ASSERT_TRUE(test::clickShownItem(ui.pipe, "Colour by classification")) << ui.last;
    ASSERT_TRUE(classColoursOn(ui)) << ui.last;
    const std::string middle = std::to_string(drawing.x + drawing.w / 2) + " " + std::to_string(drawing.y + drawing.h / 2);
    ASSERT_TRUE(ui.send("mousemove " + middle + " mousedown 1 mousemove_relative 40 10 mousemove_relative 40 10"
                        " mousemove_relative 40 10 sleep 0.3 mouseup 1 click 4 click 4"));
    test::Image saved;
    ASSERT_NO_FATAL_FAILURE(stillPicture(dir, ui, "saved", saved));
    ASSERT_GT(changedShare(framed, saved), 0.05) << "the turned view shows another picture";
    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "site").string()));
    ASSERT_TRUE(app.waitForText("[project] Project saved: site.zelta (")) << app.stderrText();
    ui.pipe.close();
    ASSERT_EQ(test::closeApp(app, true), 0) << app.stderrText();

    // A fresh program (its own settings) on the saved project.
    test::TempDir fresh;
    test::AppProcess again;
    ASSERT_TRUE(again.startOnProject(fresh.path(), dir / "site.zelta")) << again.stderrText();
    ASSERT_TRUE(again.waitForText("[view] the cloud is drawn: ")) << again.stderrText();
    Ui reopened;
    ASSERT_TRUE(reopened.connect());
    test::Image back;
    ASSERT_NO_FATAL_FAILURE(stillPicture(dir, reopened, "reopened", back));
    test::screenshot("project_landing_reopened.png");
    EXPECT_LT(changedShare(saved, back), 0.02) << "the same picture as when it was saved";
    EXPECT_TRUE(classColoursOn(reopened)) << "colouring by class is on again: " << reopened.last;

    reopened.pipe.close();
    EXPECT_EQ(test::closeApp(again, true), 0) << again.stderrText();
}

}  // namespace
}  // namespace zelt
