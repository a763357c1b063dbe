// The names of the water-level layers.
#include "analysis/output_layers.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(OutputLayers, WaterLevelLayerNames)
{
    // Two decimals, with the sign dropped when the level rounds to zero: -0.004 gives 0.00, but
    // -0.006 gives -0.01. The null name marks the level whose hundreds of digits overrun a layer
    // name, where only the cut length is checked.
    const std::pair<double, const char*> cases[] = {
        {712.504, "WATER_712.50"}, {712.5, "WATER_712.50"}, {-3.25, "WATER_-3.25"}, {0, "WATER_0.00"},
        {-0.004, "WATER_0.00"},    {-0.0, "WATER_0.00"},    {10.004, "WATER_10.00"}, {-0.006, "WATER_-0.01"},
        {1e300, nullptr},
    };
    for (const auto& [level, name] : cases) {
        const OutputLayer layer = waterLevelOutput(level);
        if (name) EXPECT_EQ(layer.name, name) << level;
        else EXPECT_EQ(layer.name.size(), 31u) << "cut to 31 characters";
        EXPECT_EQ(layer.colour, (Rgba{60, 150, 255, 255}));
    }
    EXPECT_EQ(waterLevelLockedText("WATER_1.00"),
              "Water level: the WATER_1.00 layer is locked -- unlock it so the shore can be drawn there");
    // The match is case-sensitive.
    EXPECT_FALSE(isHeightGridLayer("height"));
    EXPECT_TRUE(isHeightGridLayer("HEIGHT"));
}

}  // namespace
}  // namespace zelt
