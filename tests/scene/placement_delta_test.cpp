// Carrying attached geometry between two placements of an object: the point, direction and normal maps, the
// scales that count as 1, a mirroring scale, and the equality tolerance.
#include "scene/placement_delta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelt {
namespace {

void expectNear(const glm::dvec3& a, const glm::dvec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(PlacementDelta, DeltasCarryPointsDirectionsAndNormals)
{
    const ObjectPlacement start{{1, 2, 3}, {0, 0, 0}, {1, 1, 1}};
    struct Case {
        const char* what;
        ObjectPlacement to;
        glm::dvec3 point, direction, normal;  // images of start.pivot + (1, 0, 0), of (1, 0, 0), of normal (0, 0, 1)
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             Case{"turned about Z", {{1, 2, 3}, {0, 0, 90}, {1, 1, 1}}, {1, 3, 3}, {0, 1, 0}, {0, 0, 1}},
             Case{"moved and scaled", {{0, 0, 0}, {0, 0, 0}, {2, 1, 4}}, {2, 0, 0}, {2, 0, 0}, {0, 0, 1}},
             Case{"mirrored in Z", {{1, 2, 3}, {0, 0, 0}, {1, 1, -1}}, {2, 2, 3}, {1, 0, 0}, {0, 0, -1}},
             Case{"scales 0 and NaN count as 1", {{1, 2, 3}, {0, 0, 0}, {0, nan, 1e-13}}, {2, 2, 3}, {1, 0, 0},
                  {0, 0, 1}},
         }) {
        SCOPED_TRACE(c.what);
        const PlacementDelta d = placementDelta(start, c.to);
        expectNear(d.point(start.pivot + glm::dvec3(1, 0, 0)), c.point);
        expectNear(d.direction({1, 0, 0}), c.direction);
        expectNear(d.normalOf({0, 0, 1}), c.normal);
        // And back again.
        const PlacementDelta back = placementDelta(c.to, start);
        expectNear(back.point(c.point), start.pivot + glm::dvec3(1, 0, 0));
    }
}

TEST(PlacementDelta, EqualWithinARelativeTolerance)
{
    const ObjectPlacement a{{1e6, 0, 0}, {0, 0, 30}, {1, 1, 1}};
    ObjectPlacement b = a;
    b.pivot.x += 1e-7;  // within 1e6 * 1e-12
    EXPECT_TRUE(placementsEqual(a, b));
    b.rotation.z += 1e-10;  // beyond max(30, 1) * 1e-12
    EXPECT_FALSE(placementsEqual(a, b));
    EXPECT_EQ(placementFromArray(placementToArray(a)).rotation.z, 30.0);
}

}  // namespace
}  // namespace zelt
