// Which rises before a kerb are the kerb smeared into a road cell: the cell's own point at the road's level, and
// a cell a kerb's height up within half a metre beyond it.
#include "analysis/roads/kerb_edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zelt::roads {
namespace {

constexpr double kNone = NAN;

TEST(KerbEdge, ARiseIsTheKerbSmearedOnlyWhereTheCellsOwnPointIsAtTheRoadsLevelAndAKerbFollows)
{
    struct Case {
        const char* what;
        std::vector<double> own;  // own-cell heights over the road's plane from the rising sample outward
        bool smeared;
    };
    const Case cases[] = {
        {"a point at the road's level, the kerb next", {0.01, 0.15, 0.16}, true},
        {"the kerb two samples out, an empty cell between", {0.0, kNone, 0.15}, true},
        {"no point of its own: the smoothed ground tells", {kNone, 0.15, 0.15}, false},
        {"its own point already up: the kerb itself", {0.08, 0.15, 0.15}, false},
        {"a step lower than a kerb (a verge a little up)", {0.0, 0.09, 0.1}, false},
        {"a wall or a car beyond, not a kerb", {0.0, 0.6, 0.6}, false},
        {"a kerb more than half a metre out", {0.0, kNone, kNone, 0.15}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(riseIsSmearedKerb(c.own, 0, 0.0, 0.06, 0.3, 0.25), c.smeared) << c.what;
}

}  // namespace
}  // namespace zelt::roads
