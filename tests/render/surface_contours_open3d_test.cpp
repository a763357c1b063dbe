// The live contours of an uneven surface against Open3D's plane slicing of the same vertices and triangles: per
// level the same total length (no smoothing, no short lines dropped; both sides work in doubles).
#include <cmath>
#include <cstdio>
#include <fstream>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include "core/json_value.h"
#include "render/surface_contours.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

TEST(SurfaceContoursAgainstOpen3d, EachLevelHasTheSameLengthAsTheSlicedMesh)
{
    // A hill with a wave over it, lifted off the whole levels so no vertex sits exactly on a contour.
    Surface3d s;
    const int side = 61;
    const double step = 0.33;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double x = i * step, y = j * step;
            const double r2 = (x - 10) * (x - 10) + (y - 10) * (y - 10);
            s.vertices.push_back({x, y, 10.0371 - r2 / 10.0 + 0.4 * std::sin(1.3 * x) * std::cos(0.7 * y)});
        }
    // The diagonal turns from cell to cell, so the triangles are not all alike.
    for (std::uint32_t j = 0; j + 1 < std::uint32_t(side); ++j)
        for (std::uint32_t i = 0; i + 1 < std::uint32_t(side); ++i) {
            const std::uint32_t a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            if ((i + j) % 2) {
                s.triangles.push_back({a, b, c});
                s.triangles.push_back({a, c, d});
            } else {
                s.triangles.push_back({a, b, d});
                s.triangles.push_back({b, c, d});
            }
        }
    s.contours.show = true;
    s.contours.majorStep = 1;
    s.contours.minorStep = 0;
    s.contours.smoothPasses = 0;
    s.contourMinLength = 0;
    std::vector<SurfaceContourPolyline> lines;
    computeSurfaceContours(s, lines, -1e300, 1e300);

    test::TempDir dir;
    const auto mesh = dir / "mesh.txt";
    {
        std::ofstream out(mesh);
        char row[128];
        for (const auto& v : s.vertices) {
            std::snprintf(row, sizeof row, "v %.17g %.17g %.17g\n", v.x, v.y, v.z);
            out << row;
        }
        for (const auto& t : s.triangles) out << "f " << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
        out << "levels";
        for (int level = -10; level <= 10; ++level) out << ' ' << level << ".0";
        out << '\n';
    }
    ZELT_REQUIRE_PYTHON("numpy, open3d");
    std::string output;
    const auto script = test::sourceDir() / "tests/render/data/outside/open3d_slice_lengths.py";
    ASSERT_TRUE(test::runTool({test::kPython, script.string(), mesh.string()}, output)) << output;
    JsonValue theirs;
    ASSERT_TRUE(JsonValue::parse(output, theirs)) << output;

    int levelsCut = 0;
    for (int level = -10; level <= 10; ++level) {
        SCOPED_TRACE(level);
        double ours = 0;
        for (const SurfaceContourPolyline& l : lines) {
            if (std::abs(l.level - level) > 1e-9) continue;
            for (std::size_t k = 1; k < l.points.size(); ++k) ours += glm::length(l.points[k] - l.points[k - 1]);
        }
        const double open3d = theirs.get((std::to_string(level) + ".0").c_str()).number(-1);
        ASSERT_GE(open3d, 0) << output;
        EXPECT_NEAR(ours, open3d, 1e-5 * std::max(open3d, 1e-9));
        if (open3d > 0) ++levelsCut;
    }
    EXPECT_GE(levelsCut, 10) << "the surface spans the levels";
}

}  // namespace
}  // namespace zelt
