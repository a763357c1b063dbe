// Names beside crowded points over the 3D view: each drawn only where it covers no name drawn before it.
#include "ui/label_spread.h"

#include <gtest/gtest.h>

namespace zelt::ui {
namespace {

TEST(LabelSpread, ANameThatWouldCoverOneDrawnBeforeItIsLeftOut)
{
    struct Case {
        const char* what;
        std::vector<LabelBox> boxes;
        std::vector<bool> drawn;
    };
    const Case cases[] = {
        {"apart", {{0, 0, 50, 14}, {0, 20, 50, 34}, {60, 0, 110, 14}}, {true, true, true}},
        // Stations of a job seen from afar, each name a pixel below the last: only the first is drawn.
        {"piled", {{0, 0, 60, 14}, {0, 1, 60, 15}, {0, 2, 60, 16}, {0, 3, 60, 17}}, {true, false, false, false}},
        {"touching along an edge", {{0, 0, 50, 14}, {50, 0, 100, 14}, {0, 14, 50, 28}}, {true, true, true}},
        // A name left out holds no room: one that covers only it is drawn.
        {"covering only a left-out one", {{0, 0, 50, 14}, {40, 0, 90, 14}, {52, 0, 102, 14}}, {true, false, true}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(labelsStandingClear(c.boxes), c.drawn) << c.what;
}

}  // namespace
}  // namespace zelt::ui
