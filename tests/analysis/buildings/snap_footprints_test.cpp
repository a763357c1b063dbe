// Snapping touching house footprints: near corners of different houses meet at their mean, a corner near a
// neighbour's wall moves onto it, and a footprint's own vertices are never joined.
#include "analysis/buildings/snap_footprints.h"

#include <gtest/gtest.h>

namespace zelt::buildings {
namespace {

Footprint box(double x0, double y0, double x1, double y1)
{
    Footprint f;
    f.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return f;
}

TEST(SnapTouchingFootprints, CornersMeetAndLandOnWalls)
{
    std::vector<Footprint> near{box(0, 0, 10, 10), box(10.3, 0, 20, 10)};
    snapTouchingFootprints(near, 0.4);
    EXPECT_NEAR(near[0].points[1][0], 10.15, 1e-12);
    EXPECT_EQ(near[0].points[1], near[1].points[0]);
    EXPECT_EQ(near[0].points[2], near[1].points[3]) << "the shared wall is identical";

    std::vector<Footprint> apart{box(0, 0, 10, 10), box(10.5, 0, 20, 10)};
    const std::vector<Footprint> before = apart;
    snapTouchingFootprints(apart, 0.4);
    EXPECT_EQ(apart[0].points, before[0].points) << "0.5 m apart they stay apart";

    // Three corners from three houses within 0.4 m of one another meet at their mean.
    std::vector<Footprint> three{box(0, 0, 10, 10), box(10.2, 0, 20, 10), box(0, 10.3, 10.1, 20)};
    snapTouchingFootprints(three, 0.4);
    EXPECT_NEAR(three[0].points[2][0], (10 + 10.2 + 10.1) / 3, 1e-12);
    EXPECT_EQ(three[0].points[2], three[1].points[3]);
    EXPECT_EQ(three[0].points[2], three[2].points[1]);

    // A corner 0.2 m off the middle of a neighbour's wall moves onto it; a footprint's own close vertices stay.
    std::vector<Footprint> tee{box(0, 0, 20, 10), box(5, 10.2, 15, 20)};
    tee[0].points.insert(tee[0].points.begin() + 1, Point2{0.3, 0});
    snapTouchingFootprints(tee, 0.4);
    EXPECT_EQ(tee[1].points[0], (Point2{5, 10}));
    EXPECT_EQ(tee[0].points.size(), 5u);
}

}  // namespace
}  // namespace zelt::buildings
