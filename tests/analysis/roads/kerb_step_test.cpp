// Which first rises beyond a change of surface are a kerb's face, where the cells on and before the kerb hold no
// point of their own and the smoothed ground spreads the kerb's step over two samples.
#include "analysis/roads/kerb_step.h"

#include "analysis/roads/kerb_edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zelt::roads {
namespace {

constexpr double kNone = NAN;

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
