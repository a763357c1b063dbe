// When a change of surface on level ground ends a kerbless road: the surface alone tells the edge there, so it
// lies between the last asphalt sample and the first unlike it.
#include "analysis/roads/surface_edge.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelt::roads {
namespace {

TEST(SurfaceEdge, TheSurfaceEndsTheRoadOnLevelGroundOnlyWhereTheHeightsSayRoadOnAndAMetreBeyond)
{
    // Samples of 0.25 m; the surface changes at sample 4. Heights over the road's plane.
    const std::vector<double> level(12, 0.0), verge = {0, 0, 0, 0, 0.01, 0.02, 0.02, 0.03, 0.03, 0.03, 0.2, 0.3};
    const std::vector<double> bank = {0, 0, 0, 0, 0.02, 0.04, 0.07, 0.1, 0.13, 0.16, 0.2, 0.3};
    const std::vector<std::uint8_t> allRoad(12, 1);
    std::vector<std::uint8_t> standing = allRoad;
    standing[4] = 0;  // something stands on the verge just beyond the asphalt (a post, a car)
    std::vector<double> road(12, 0.0), shortRoad = road;
    shortRoad[3] = 1;  // the sample before the change is not road: the edge lies further in
    struct Case {
        const char* what;
        std::vector<double> f;
        std::vector<std::uint8_t> byHeights;
        std::vector<double> cost;
        int change;
        bool ends;
    };
    const Case cases[] = {
        {"level ground beyond", level, allRoad, road, 4, true},
        {"a verge rising less than a kerb within a metre, then a bank", verge, allRoad, road, 4, true},
        {"a bank rising within a metre", bank, allRoad, road, 4, false},
        {"something standing on the first unlike sample", level, standing, road, 4, false},
        {"the sample before the change not road", level, allRoad, shortRoad, 4, false},
        {"no change of surface", level, allRoad, road, 12, false},
        {"a change too near the end of the look to see a metre beyond", level, allRoad, road, 9, false},
        {"a change at the first sample", level, allRoad, road, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surfaceEndsOnLevelGround(c.f, c.byHeights, c.cost, c.change, 0, 0.06, 8, 0.25), c.ends) << c.what;
}

}  // namespace
}  // namespace zelt::roads
