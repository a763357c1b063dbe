// The colour modes in the drawn picture: "Colour by height" of the View 3D panel paints a terrain that rises
// from west to east with a ramp, so the cloud's two ends take different colours where they were one before;
// "Colour by normal (HSV)" paints a flat cloud whose west half faces east and east half faces north (normals
// in the LAS file's sidecar, as the converters write them) in the two hues of those directions.
#include "app/gui_driving.h"
#include "cloud/colour_modes.h"
#include "cloud/formats/las_writer.h"
#include "app/panel_driver.h"
#include "app/terrain_ply.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace zelt {
namespace {

using test::Image;
using test::Rect;
using test::Ui;

// The mean colour of the cloud's pixels (those off the background) in the left and the right third.
void endColours(const Image& image, double left[3], double right[3])
{
    double sums[2][3] = {}, counts[2] = {};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int side = x < image.width / 3 ? 0 : x >= 2 * image.width / 3 ? 1 : -1;
            if (side < 0) continue;
            const unsigned char* p = image.rgb.data() + 3 * (std::size_t(y) * std::size_t(image.width) + std::size_t(x));
            if (std::abs(p[0] - 13) + std::abs(p[1] - 15) + std::abs(p[2] - 23) <= 30) continue;
            for (int k = 0; k < 3; ++k) sums[side][k] += p[k];
            ++counts[side];
        }
    for (int k = 0; k < 3; ++k) {
        left[k] = sums[0][k] / std::max(counts[0], 1.0);
        right[k] = sums[1][k] / std::max(counts[1], 1.0);
    }
}

double distance(const double a[3], const double b[3])
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

struct EndColours {
    double ownLeft[3], ownRight[3], left[3], right[3];
};

// Opens the cloud, takes the colours of its two ends as drawn, turns the View 3D panel's colour mode on and takes
// them again; then closes the program.
void colourModeEnds(const test::TempDir& dir, const std::filesystem::path& cloud, const std::string& mode, EndColours& out)
{
    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {cloud.string()})) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    Ui ui;
    ASSERT_TRUE(ui.connect());
    Rect shown;
    ASSERT_TRUE(ui.viewRect(shown)) << ui.last;
    // The view's middle: its corners hold the view's own buttons and chips.
    const Rect middle{shown.x + shown.w / 8, shown.y + shown.h / 5, shown.w * 3 / 4, shown.h * 3 / 5, {}};
    Image before, after;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "own.ppm", middle, before, [](const Image& image) {
        return test::cloudPixels(image) > image.rgb.size() / 3 / 50;
    }));
    ASSERT_GT(test::cloudPixels(before), before.rgb.size() / 3 / 50) << "the cloud is drawn";
    endColours(before, out.ownLeft, out.ownRight);

    ASSERT_TRUE(test::clickShownItem(ui.pipe, "View 3D"));  // its tab
    ASSERT_TRUE(test::clickShownItem(ui.pipe, mode));
    Rect box;
    while (!(ui.find(mode, box) && box.checked()) && !test::pastTestDeadline()) Ui::nudge();
    ASSERT_TRUE(box.checked()) << mode << " is on";
    // The points are coloured again a few frames after the switch: pictures until the ends' colours change.
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "mode.ppm", middle, after, [&](const Image& image) {
        endColours(image, out.left, out.right);
        return distance(out.left, out.ownLeft) + distance(out.right, out.ownRight) > 40;
    }));
    endColours(after, out.left, out.right);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(CloudColourModesGui, ColourByHeightPaintsTheLowAndTheHighEndApart)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto ply = dir / "slope.ply";
    ASSERT_TRUE(test::writeTerrainPly(ply, 4.0, false));
    EndColours c;
    ASSERT_NO_FATAL_FAILURE(colourModeEnds(dir, ply, "Colour by height", c));
    EXPECT_LT(distance(c.ownLeft, c.ownRight), 30) << "one colour before";
    EXPECT_GT(distance(c.left, c.right), distance(c.ownLeft, c.ownRight) + 40)
        << "the ends apart: " << c.left[0] << "," << c.left[1] << "," << c.left[2] << " / " << c.right[0] << ","
        << c.right[1] << "," << c.right[2];
}

// 20 x 20 m of level ground every 0.2 m, one grey-green; the west half's normals face east, the east half's north.
bool writeTurnedNormalsLas(const std::filesystem::path& path)
{
    LasFileSink sink("ZELTA");
    if (!sink.open(path, true, nullptr)) return false;
    sink.setOffset(0, 0, 0);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            LasPointIn p;
            p.x = i * 0.2;
            p.y = j * 0.2;
            p.z = 0;
            p.red = 120 * 257;
            p.green = 140 * 257;
            p.blue = 90 * 257;
            p.classification = 2;
            const std::uint8_t bytes[4] = {std::uint8_t(i < 50 ? 127 : 0), std::uint8_t(i < 50 ? 0 : 127), 0, 1};
            std::memcpy(&p.normal, bytes, 4);
            if (sink.add(p) != LasFileSink::Add::added) return false;
        }
    return sink.commit() == LasFileSink::Commit::ok;
}

TEST(CloudColourModesGui, ColourByNormalPaintsTheHalvesInTheHuesOfTheirDirections)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "turned.las";
    ASSERT_TRUE(writeTurnedNormalsLas(las));
    EndColours c;
    ASSERT_NO_FATAL_FAILURE(colourModeEnds(dir, las, "Colour by normal (HSV)", c));
    const double* left = c.left;
    const double* right = c.right;
    EXPECT_LT(distance(c.ownLeft, c.ownRight), 30) << "one colour before";
    // The picture is lit and blended, so the ends are held to the nearer of the two expected colours.
    const auto east = normalColour(1, 0, 0, NormalColourSettings{});
    const auto north = normalColour(0, 1, 0, NormalColourSettings{});
    const double e[3] = {double(east[0]), double(east[1]), double(east[2])};
    const double n[3] = {double(north[0]), double(north[1]), double(north[2])};
    const std::string seen = std::to_string(left[0]) + "," + std::to_string(left[1]) + "," + std::to_string(left[2]) + " / " +
                             std::to_string(right[0]) + "," + std::to_string(right[1]) + "," + std::to_string(right[2]);
    EXPECT_GT(distance(left, right), 60) << seen;
    // Whichever way the view looks along x, one end shows the east hue and the other the north hue.
    const double matched = std::min(distance(left, e) + distance(right, n), distance(left, n) + distance(right, e));
    const double crossed = std::max(distance(left, e) + distance(right, n), distance(left, n) + distance(right, e));
    EXPECT_LT(matched + 60, crossed) << seen;
}

}  // namespace
}  // namespace zelt
