// The live contours of a gridded hill against GDAL's gdal_contour on the same heights written as an ESRI ASCII
// grid (numpy): per level the same number of closed rings and a length within 3 % (marching squares and the
// TIN's diagonals cut the cells differently).
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include "core/json_value.h"
#include "render/surface_contours.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// The hill is z = 10 - r² / 10 around (10, 10), so the contour at a level is a circle of radius
// sqrt((10 - level) x 10), which gives a second check independent of GDAL.
TEST(SurfaceContoursAgainstGdal, AHillHasOneRingPerLevelOfTheSameLength)
{
    ZELT_REQUIRE_PROGRAM("gdal_contour");
    ZELT_REQUIRE_PYTHON("numpy");
    std::string output;
    const auto script = test::sourceDir() / "tests/render/data/outside/gdal_contour_loops.py";
    ASSERT_TRUE(test::runTool({test::kPython, script.string()}, output)) << output;
    JsonValue gdal;
    ASSERT_TRUE(JsonValue::parse(output, gdal)) << output;

    Surface3d s;
    // 81 vertices at 0.25 m span 20 m. The height falls to 0 at the middle of each side, so levels
    // 1 to 9 close inside the square; level 1 has radius 9.49, just short of the 10 m to the
    // border.
    const int side = 81;
    const double step = 0.25;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double x = i * step, y = j * step;
            s.vertices.push_back({x, y, 10.0 - ((x - 10) * (x - 10) + (y - 10) * (y - 10)) / 10.0});
        }
    for (std::uint32_t j = 0; j + 1 < std::uint32_t(side); ++j)
        for (std::uint32_t i = 0; i + 1 < std::uint32_t(side); ++i) {
            const std::uint32_t a = j * side + i;
            s.triangles.push_back({a, a + 1, a + side + 1});
            s.triangles.push_back({a, a + side + 1, a + side});
        }
    s.contours.show = true;
    s.contours.majorStep = 1;
    s.contours.minorStep = 0;
    // Smoothing cuts corners and would shorten the rings, so it is off.
    s.contours.smoothPasses = 0;
    s.contourMinLength = 0;
    std::vector<SurfaceContourPolyline> lines;
    computeSurfaceContours(s, lines, -1e300, 1e300);
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        int rings = 0;
        double length = 0;
        for (const SurfaceContourPolyline& l : lines) {
            if (std::abs(l.level - level) > 1e-9 || l.points.size() < 3) continue;
            // A closed ring repeats its first point at the end; an open piece is left out and so
            // shows up as a missing ring.
            if (glm::length(l.points.front() - l.points.back()) > 1e-9) continue;
            ++rings;
            for (std::size_t k = 1; k < l.points.size(); ++k) length += glm::length(l.points[k] - l.points[k - 1]);
        }
        // The script's JSON is keyed by level, each entry holding the ring count and then the
        // total length.
        const JsonValue& theirs = gdal.get(std::to_string(level).c_str());
        ASSERT_EQ(theirs.size(), 2u) << output;
        EXPECT_EQ(rings, int(theirs.at(0).number(-1)));
        EXPECT_NEAR(length, theirs.at(1).number(0), 0.03 * length);
        EXPECT_NEAR(length, 2 * std::numbers::pi * std::sqrt((10.0 - level) * 10.0), 0.03 * length) << "a circle of that radius";
    }
}

}  // namespace
}  // namespace zelt
