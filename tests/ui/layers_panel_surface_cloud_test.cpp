// The estimate of "Convert to point cloud": the lattice, the surface's own points, and its lines along their
// length or by their end points, as the spacing and the switches say.
#include "ui/layers_panel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::ui {
namespace {

TEST(SurfaceCloudEstimate, FollowsTheSpacingTheOwnPointsAndTheLines)
{
    Surface3d s;
    s.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    s.boundaryEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 9}};  // the last names no vertex and counts nothing
    s.breakLines = {{glm::dvec3(0, 0, 0), glm::dvec3(10, 10, 0)}};
    struct Case {
        SurfaceCloudSettings settings;
        double estimate;
        const char* why;
    };
    const double diagonal = std::sqrt(200.0);
    const Case cases[] = {
        {{1.0f, false, false, false}, 100, "the lattice"},
        {{0.5f, false, false, false}, 400, "a finer lattice"},
        {{1.0f, true, false, false}, 4, "the vertices"},
        {{1.0f, true, true, true}, 4 + 2 * 5 + 2, "the vertices and the lines' ends"},
        {{2.0f, false, true, false}, 25 + (40 + diagonal) / 2, "the lattice and the lines along their length"},
        {{0.001f, true, true, false}, 4 + (40 + diagonal) / 0.005, "the lines' spacing is at least 5 mm"},
    };
    for (const Case& c : cases) EXPECT_NEAR(surfaceCloudEstimate(s, c.settings), c.estimate, 1e-6) << c.why;
}

}  // namespace
}  // namespace zelt::ui
