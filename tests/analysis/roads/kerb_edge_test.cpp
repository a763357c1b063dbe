// Which rises before a kerb are the kerb smeared into a road cell: the cell's own point at the road's level, and
// a cell a kerb's height up within half a metre beyond it; or a rise to less than half the height of a sharp step
// that levels off just beyond.
#include "analysis/roads/kerb_edge.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(KerbEdge, ARiseToLessThanHalfASharpKerbsHeightIsTheKerbsStepSpreadIntoTheSample)
{
    struct Case {
        const char* what;
        std::vector<double> f;    // filled heights over the road's plane, samples 0 .. ; sample 2 rises first
        std::vector<double> own;  // own-cell heights (all empty unless given)
        bool spread;
    };
    const Case cases[] = {
        {"a third of a kerb's height, the kerb's top next", {0.0, 0.0, 0.07, 0.2, 0.2, 0.2, 0.2}, {}, true},
        {"the top two samples out", {0.0, 0.0, 0.08, 0.13, 0.18, 0.18, 0.18, 0.18}, {}, true},
        {"the top behind the footway's wall", {0.0, 0.0, 0.07, 0.15, 2.0, 2.1, 2.1}, {}, true},
        {"more than half the kerb's height: the kerb itself", {0.0, 0.0, 0.12, 0.16, 0.16, 0.16, 0.16}, {}, false},
        {"its own cell's point stands up", {0.0, 0.0, 0.07, 0.2, 0.2, 0.2, 0.2}, {NAN, NAN, 0.15}, false},
        {"a bank that goes on rising", {0.0, 0.0, 0.07, 0.14, 0.21, 0.28, 0.35}, {}, false},
        {"a step lower than a kerb", {0.0, 0.0, 0.07, 0.1, 0.1, 0.1, 0.1}, {}, false},
        {"a wall, not a kerb", {0.0, 0.0, 0.07, 0.6, 0.6, 0.6, 0.6}, {}, false},
        {"a kerb's height over a dip inward, not over the road beside it", {-0.04, 0.03, 0.07, 0.11, 0.12, 0.12, 0.12}, {}, false},
        {"not the first rise from the road", {0.0, 0.07, 0.09, 0.2, 0.2, 0.2, 0.2}, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<double> own = c.own;
        own.resize(c.f.size(), kNone);
        const double low = std::min(c.f[0], c.f[1]);
        EXPECT_EQ(riseIsSpreadKerbStep(c.f, own, 2, low, 0.06, 0.3, 0.25), c.spread) << c.what;
    }
}

// Which first rises beyond a change of surface are a kerb's face, where the cells on and before the kerb hold no
// point of their own and the smoothed ground spreads the kerb's step over two samples.
TEST(KerbStep, AKerbsStepSpreadOverEmptyCellsEndsTheStripBeforeItOnlyWhereItLevelsOffOnAFootway)
{
    struct Case {
        const char* what;
        std::vector<double> f;    // filled heights over the road's plane; the surface changes at sample 2
        std::vector<double> own;  // own-cell heights (all empty unless given)
        int kerb;                 // what kerbAfterSurfaceChange finds
    };
    const Case cases[] = {
        {"a kerb spread over two empty cells, then the footway",
         {0.0, 0.0, 0.0, 0.01, 0.08, 0.15, 0.16, 0.16, 0.16}, {}, 4},
        {"the kerb read sharply in one empty cell", {0.0, 0.0, 0.0, 0.0, 0.15, 0.15, 0.15, 0.15}, {}, 4},
        {"a point of its own a kerb's height up", {0.0, 0.0, 0.0, 0.07, 0.15, 0.15, 0.15}, {kNone, kNone, kNone, 0.14}, 3},
        {"a point of its own lower than a kerb", {0.0, 0.0, 0.0, 0.07, 0.15, 0.15, 0.15}, {kNone, kNone, kNone, 0.08}, 0},
        {"a bank that goes on rising", {0.0, 0.0, 0.0, 0.01, 0.08, 0.15, 0.22, 0.29, 0.36}, {}, 0},
        {"a step lower than a kerb", {0.0, 0.0, 0.0, 0.02, 0.07, 0.09, 0.09, 0.09}, {}, 0},
        {"a wall beyond, not a kerb", {0.0, 0.0, 0.0, 0.0, 0.6, 0.6, 0.6, 0.6}, {}, 0},
        {"the kerb more than 0.75 m beyond the change", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.15, 0.15, 0.15}, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> own = c.own;
        own.resize(c.f.size(), kNone);
        EXPECT_EQ(kerbAfterSurfaceChange(c.f, own, 2, 0.06, 0.3, 0.25), c.kerb) << c.what;
    }
}

}  // namespace
}  // namespace zelt::roads
