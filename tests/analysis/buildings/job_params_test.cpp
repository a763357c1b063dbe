// A run's parameters from the settings as a project or the assistant may leave them: values that are not finite
// numbers take their defaults, every value is held to its panel range, then to the command's clamps.
#include "analysis/buildings/job_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelt::buildings {
namespace {

TEST(BuildingParamsFrom, SettingsFromOutsideAreHeldToThePanelsRanges)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    AnalysisSettings s;
    s.bldGroundBand = 1e9f;  // the 32 m index and the 256 m tiles would be astronomically many
    s.bldCell = float(1e39);  // a JSON 1e39 narrowed to a float: infinity
    s.bldMinArea = -inf;
    s.bldSnapDev = nan;
    s.bldRoofCell = 0.001f;
    s.bldSnapDeg = 90;
    s.bldSimplify = 0;
    const BuildingParams p = buildingParamsFrom(s);
    EXPECT_EQ(p.bldGroundBand, 50);
    EXPECT_EQ(p.bldCell, 0.25) << "a value that is not finite takes the default";
    EXPECT_EQ(p.bldMinArea, 10);
    EXPECT_EQ(p.bldSnapDev, 0.5);
    EXPECT_NEAR(p.bldRoofCell, 0.1, 1e-7);
    EXPECT_EQ(p.bldSnapDeg, 45);
    EXPECT_EQ(p.bldSimplify, double(0.01f)) << "the single-precision 0.01";

    const BuildingParams defaults = buildingParamsFrom(AnalysisSettings{});
    EXPECT_EQ(defaults.bldCell, 0.25);
    EXPECT_EQ(defaults.bldGroundBand, 3);
    EXPECT_EQ(defaults.faceAngleTol, 15) << "the fixed values stay";
    EXPECT_EQ(defaults.touchSnapDistance, 0.4);
}

}  // namespace
}  // namespace zelt::buildings
