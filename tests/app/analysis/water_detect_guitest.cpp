// Water detection in the real window: a generated lake seen from the top, a box of points selected on its
// water, Beta tools > "Detect water and draw its limits", the run's summary on the status line and its shore
// drawn on WATER in the sure colour (green) over the view; then a surface from the limits and the points on the
// water selected.
#include "app/analysis/beta_tools_window.h"
#include "app/box_select.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "cloud/formats/las_writer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// An 80 x 80 m site every 0.25 m: a lake of radius 18 m at its middle, the ground 0.5 m above the water round it.
bool writeLake(const std::filesystem::path& las, std::string* error)
{
    LasFileSink sink("water window test");
    if (!sink.open(las, false, error)) return false;
    sink.setOffset(600000, 5000000, 0);
    for (int j = 0; j < 320; ++j)
        for (int i = 0; i < 320; ++i) {
            const double x = 0.125 + 0.25 * i, y = 0.125 + 0.25 * j;
            const bool water = std::hypot(x - 40, y - 40) < 18;
            LasPointIn p;
            p.x = 600000 + x, p.y = 5000000 + y, p.z = water ? 210.0 : 210.5;
            p.red = std::uint16_t((water ? 40 : 150) * 256), p.green = std::uint16_t((water ? 80 : 120) * 256);
            p.blue = std::uint16_t((water ? 160 : 60) * 256);
            p.classification = water ? 9 : 2;
            sink.add(p);
        }
    return sink.commit() == LasFileSink::Commit::ok;
}

// Pixels within a few levels of the sure shore's green (45, 195, 85).
std::size_t greenPixels(const test::Image& image)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::abs(image.rgb[i] - 45) + std::abs(image.rgb[i + 1] - 195) + std::abs(image.rgb[i + 2] - 85) < 60) ++n;
    return n;
}

TEST(WaterDetectGui, ABoxOnTheLakeAndTheButtonDrawTheShoreInItsConfidenceColour)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "lake.las";
    std::string error;
    ASSERT_TRUE(writeLake(las, &error)) << error;
    test::AppProcess app;
    Ui ui;
    Rect view;
    ASSERT_NO_FATAL_FAILURE(test::startOnCloud(dir, las, app, ui, &view));
    ASSERT_NO_FATAL_FAILURE(test::lookFromTop(ui));
    test::settleFrames(ui.pipe, 10);

    // A small box at the middle of the view: the lake's water.
    const int cx = view.x + view.w / 2, cy = view.y + view.h / 2;
    ASSERT_TRUE(test::dragSelectionBox(ui.pipe, cx - 12, cy - 12, cx + 12, cy + 12, 3, &ui.last)) << ui.last;
    long long selected = -1;
    for (int i = 0; i < 60 && selected < 0; ++i) {
        selected = test::selectedPointsStatus(ui.pipe, &ui.last);
        if (selected < 0) test::settleFrames(ui.pipe, 1);
    }
    ASSERT_GE(selected, 10) << ui.last;

    // The Surfaces workspace lays the panel out beside Surfaces: its tab brings it to the front.
    Rect at, panel;
    ASSERT_NO_FATAL_FAILURE(test::showBetaToolsInSurfacesWorkspace(ui, panel));
    const std::string button = "Detect water and draw its limits##waterrun";
    ASSERT_TRUE(ui.scrollIntoView(button, at, panel.x + 8, panel.y + 60)) << ui.last;
    ASSERT_TRUE(ui.click(button)) << ui.last;
    ASSERT_TRUE(ui.waitFor("Detect water: 1 shore line, 0 islands, ", nullptr, 0, true)) << ui.last;
    EXPECT_NE(ui.last.find("level 210.00 m"), std::string::npos) << ui.last;

    // The shore over the view, green: ground seen rising out of the water all round.
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;  // the workspace moved the view
    const Rect drawn = Ui::drawingArea(shown);
    test::Image picture;
    const auto png = dir / "view.ppm";
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, png, drawn, picture, [](const test::Image& p) { return greenPixels(p) > 200; }))
        << "no picture";
    EXPECT_GT(greenPixels(picture), 200u);

    // A surface from the limits, then the points on the water selected.
    const std::string surface = "Make a surface from the water limits##watersurf";
    ASSERT_TRUE(ui.scrollIntoView(surface, at, panel.x + 8, panel.y + 60)) << ui.last;
    ASSERT_TRUE(ui.click(surface)) << ui.last;
    ASSERT_TRUE(ui.waitFor(" m spacing, level 210.00 to 210.00 m, from ", nullptr, 0, true)) << ui.last;
    const std::string select = "Select water points##watersel";
    ASSERT_TRUE(ui.scrollIntoView(select, at, panel.x + 8, panel.y + 60)) << ui.last;
    ASSERT_TRUE(ui.click(select)) << ui.last;
    ASSERT_TRUE(ui.waitFor(" points selected on the WATER lines and surfaces, ", nullptr, 0, true)) << ui.last;
    std::smatch count;
    ASSERT_TRUE(std::regex_search(ui.last, count, std::regex(R"(Select water points: (\d+) points selected)"))) << ui.last;
    const long long onWater = std::stoll(count[1].str());
    EXPECT_GT(onWater, 15000) << "about pi x 18 m x 18 m at 16 points a square metre: " << ui.last;
    EXPECT_LT(onWater, 17500) << ui.last;
}

}  // namespace
}  // namespace zelt
