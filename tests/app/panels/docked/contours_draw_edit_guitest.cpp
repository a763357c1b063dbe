// The contour rows of the Layers panel and the Draw / Edit cards in the real window: a double-click frames the
// contours, their menu writes them to a DXF through the file dialog and opens their style window; the
// Dimensions card lists the drawing's dimensions, its x removes one and Ctrl+Z brings it back.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// A pack naming the cloud, with two contour lines (one major) and two dimensions.
void writeContourPack(const std::filesystem::path& pack, const std::string& cloud)
{
    VrShared scene;
    auto set = std::make_shared<ContourLines>();
    set->origin = {0, 0, 0};
    set->points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ContourLine minor;
    minor.first = 0;
    minor.count = 2;
    minor.elevation = 0.2f;
    ContourLine major = minor;
    major.first = 1;
    major.count = 3;
    major.elevation = 0.5f;
    major.major = 1;
    set->lines = {minor, major};
    scene.setContourLines(set);
    Dimension a, b;
    a.a = {0, 0, 0};
    a.b = {3, 4, 0};
    b.a = {0, 0, 0};
    b.b = {0, 0, 2};
    scene.dimensions = {a, b};
    ASSERT_EQ(test::writeProjectPack(pack, scene, {cloud}), "");
}

TEST(ContoursDrawEditGui, ContourRowsFrameExportAndStyleAndDimensionsComeAndGo)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 5000, &error)) << error;
    const auto pack = dir / "site.zelta";
    writeContourPack(pack, las.string());
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, las.string(), 5000)) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname"));
    const std::string minorRow = "   Contours (1 lines)##ctr";
    ASSERT_TRUE(ui.waitFor(minorRow)) << ui.last;
    ASSERT_TRUE(ui.waitFor("   Major contours (1 lines)##ctr")) << ui.last;

    // A double-click frames them.
    EXPECT_TRUE(ui.doubleClick(minorRow, "Framed the contours (2 lines)", true)) << ui.last;

    // Their menu writes them to a DXF file, chosen in the file dialog.
    const auto dxf = dir / "contours.dxf";
    ASSERT_TRUE(ui.click(minorRow, 0, "click 3"));
    ASSERT_TRUE(ui.click("Contours to DXF...")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, dxf.string(), "Save##fd_ok")) << app.stderrText();
    EXPECT_TRUE(ui.waitFor("Contours to DXF: 2 polylines -> " + dxf.string(), nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(std::filesystem::exists(dxf));

    // "Configure..." opens their style window; Close closes it.
    ASSERT_TRUE(ui.click(minorRow, 0, "click 3"));
    ASSERT_TRUE(ui.click("Configure...")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Defaults")) << "the style window is open: " << ui.last;
    ASSERT_TRUE(ui.click("Close"));
    EXPECT_TRUE(ui.gone("Defaults")) << ui.last;

    // Draw / Edit's Dimensions card: both listed, the x of the last row takes it out, Ctrl+Z puts it back.
    ASSERT_TRUE(ui.bringPanelToFront("Draw / Edit", "Dimensions"));
    // The card lies below the workbench's cards: the panel scrolls to it and to its rows.
    Rect shown;
    ASSERT_TRUE(ui.scrollIntoView("Dimensions", shown)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + shown.centre() + " click 1"), 0);
    const std::string second = "2:  2.000 m  (H 0.000  V +2.000)";
    ASSERT_TRUE(ui.scrollIntoView(second, shown, shown.x + shown.w / 2, shown.y)) << ui.last;
    ASSERT_TRUE(ui.waitFor("1:  5.000 m  (H 5.000  V +0.000)")) << ui.last;
    // The x on the second row, once the opened card stands still in sight (it turns itself in over a few frames).
    ASSERT_TRUE(ui.steadyInSight(second, shown)) << ui.last;
    const std::vector<Rect> crosses = ui.rows("x");
    const auto cross = std::find_if(crosses.begin(), crosses.end(),
                                    [&](const Rect& r) { return std::abs(r.y + r.h / 2 - (shown.y + shown.h / 2)) < 6; });
    ASSERT_NE(cross, crosses.end()) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + cross->centre() + " click 1"), 0);
    EXPECT_TRUE(ui.gone(second)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + view.centre() + " click 1 key ctrl+z"), 0);
    EXPECT_TRUE(ui.waitFor(second)) << "one undo step brings it back: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
