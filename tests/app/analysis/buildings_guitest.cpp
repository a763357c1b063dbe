// The building extraction in the real window: a generated town, Beta tools > Buildings > "Trace the buildings
// (BUILDINGS, BUILDINGS_3D)", the run's summary with the object Buildings, the layers' rows, the footprints drawn in
// the layer's colour over the view; one Ctrl+Z takes the run back.
#include "app/analysis/beta_tools_window.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "cloud/formats/las_writer.h"
#include "support/test_paths.h"
#include "support/town_cloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

bool writeTown(const std::filesystem::path& las, std::string* error)
{
    LasFileSink sink("buildings window test");
    if (!sink.open(las, false, error)) return false;
    sink.setOffset(600000, 5000000, 0);
    for (const test::TownPoint& t : test::townCloud(test::townBuildings())) {
        LasPointIn p;
        p.x = 600000 + t.x, p.y = 5000000 + t.y, p.z = 210 + t.z;
        const std::uint16_t grey = std::uint16_t((t.cls == 6 ? 90 : 160) * 256);
        p.red = p.green = p.blue = grey;
        p.classification = t.cls;
        sink.add(p);
    }
    return sink.commit() == LasFileSink::Commit::ok;
}

// Pixels within a few levels of the BUILDINGS layer's colour (235, 120, 80).
std::size_t footprintPixels(const test::Image& image)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::abs(image.rgb[i] - 235) + std::abs(image.rgb[i + 1] - 120) + std::abs(image.rgb[i + 2] - 80) < 60) ++n;
    return n;
}

TEST(BuildingsGui, TheTownsFootprintsAndModelsLandAndOneCtrlZTakesThemBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "town.las";
    std::string error;
    ASSERT_TRUE(writeTown(las, &error)) << error;
    test::AppProcess app;
    Ui ui;
    ASSERT_NO_FATAL_FAILURE(test::startOnCloud(dir, las, app, ui));
    ASSERT_NO_FATAL_FAILURE(test::lookFromTop(ui));
    test::settleFrames(ui.pipe, 10);

    Rect at, panel;
    ASSERT_NO_FATAL_FAILURE(test::showBetaToolsInSurfacesWorkspace(ui, panel));
    const std::string button = "Trace the buildings (BUILDINGS, BUILDINGS_3D)##bldrun";
    ASSERT_TRUE(ui.scrollIntoView(button, at, panel.x + 8, panel.y + 60)) << ui.last;
    ASSERT_TRUE(ui.click(button)) << ui.last;
    ASSERT_TRUE(ui.waitFor("Buildings: 3 footprints and 1 courtyard on BUILDINGS (Ctrl+Z undoes) -- ", nullptr, 0, true))
        << ui.last;
    const std::string summary = ui.last;
    EXPECT_NE(summary.find(" cells of town.las ("), std::string::npos) << summary;

    // The footprints over the view in the layer's colour.
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    const Rect drawn = Ui::drawingArea(shown);
    test::Image picture;
    const auto shot = dir / "buildings.ppm";
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, shot, drawn, picture, [](const test::Image& p) { return footprintPixels(p) > 100; }))
        << "no footprint drawn";
    EXPECT_EQ(test::screenshot("buildings_town.png"), 0);

    // The layers' rows: the footprints' and, with the object Buildings, the models' two.
    ASSERT_TRUE(ui.showFromMenu("View", "Layers", "BUILDINGS")) << ui.last;
    ASSERT_NE(summary.find("; 3D models: 3 buildings, "), std::string::npos) << summary;
    EXPECT_NE(summary.find(" faces, the object Buildings on BUILDINGS_3D ("), std::string::npos) << summary;
    EXPECT_TRUE(ui.waitFor("BUILDINGS_3D")) << ui.last;
    EXPECT_TRUE(ui.waitFor("BUILDINGS_3D_ROOF")) << ui.last;

    // One Ctrl+Z takes the whole run back.
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    const Rect view = Ui::drawingArea(shown);
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(view.x + view.w / 2) + " " + std::to_string(view.y + view.h / 2) +
                        " key ctrl+z"));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, shot, view, picture, [](const test::Image& p) { return footprintPixels(p) < 20; }))
        << "the footprints are still drawn";
}

}  // namespace
}  // namespace zelt
