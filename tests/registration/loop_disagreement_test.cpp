// What the loops leave a wing off by: the pairs the solve leaves past their sigmas that alone join it to the
// fixed station, their misfits summed.
#include <gtest/gtest.h>

#include "registration/loop_disagreement.h"

namespace zelt {
namespace {

// A house as the solve leaves it: station 0 fixed, 1-2 the rooms beside it, 3-4 a wing joined to them by the pairs
// 2 / 3 and 1 / 4 (the last a doorway pair), every pair's sigma 1.2 mm / 0.02 deg.
struct LoopCase {
    const char* what;
    double wingPair = 0, doorwayPair = 0;  // what the solve leaves the two pairs into the wing apart, metres
    std::vector<std::uint8_t> blocked = {0, 0, 0, 0, 0};
    std::vector<std::size_t> heldBy;  // the pairs holding the wing's stations
    double wingOffMetres = 0;
    bool fartherThanSolved = false;
};

std::vector<HeldOffTheLoops> held(const LoopCase& c)
{
    const std::vector<SpreadEdge> misfits = {
        {0, 1, 0.0008, 0.004}, {0, 2, 0.0010, 0.010}, {1, 2, 0.0012, 0.011},
        {2, 3, c.wingPair, 0.030}, {1, 4, c.doorwayPair, 0.024}, {3, 4, 0.0015, 0.015},
    };
    std::vector<SpreadEdge> sigmas = misfits;
    for (SpreadEdge& e : sigmas) e.metres = 0.0012, e.degrees = 0.02;
    return heldOffTheLoops(misfits, sigmas, {1, 0, 0, 0, 0}, c.blocked);
}

TEST(HeldOffTheLoops, AWingTheSolveLaysBetweenPairsLeftManySigmasOffMayBeOffByTheirSum)
{
    const std::vector<LoopCase> cases = {
        {"the wing hangs on a doorway pair 2 cm off: the solve shares it out", 0.0175, 0.0048, {0, 0, 0, 0, 0}, {3, 4},
         0.0223, true},
        {"the two pairs left apart but less than a solved station may lie off", 0.0110, 0.0040, {0, 0, 0, 0, 0},
         {3, 4}, 0.0150, false},
        {"the loops close within the pairs' sigmas", 0.0020, 0.0015, {0, 0, 0, 0, 0}, {}, 0, false},
        {"one pair within its sigmas holds the wing", 0.0175, 0.0030, {0, 0, 0, 0, 0}, {}, 0, false},
        {"a suspect room's pairs are no evidence", 0.0175, 0.0048, {0, 1, 0, 0, 0}, {3}, 0.0175, false},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<HeldOffTheLoops> h = held(c);
        for (const std::size_t i : {0, 1, 2}) {
            EXPECT_TRUE(h[i].pairs.empty()) << "station " << i;
            EXPECT_FALSE(heldFartherOffThanSolved(h[i])) << "station " << i;
        }
        for (const std::size_t i : {3, 4}) {
            if (c.blocked[i]) continue;
            EXPECT_EQ(h[i].pairs, c.heldBy) << "station " << i;
            EXPECT_NEAR(h[i].metres, c.wingOffMetres, 1e-9) << "station " << i;
            EXPECT_EQ(heldFartherOffThanSolved(h[i]), c.fartherThanSolved) << "station " << i;
        }
    }
}

TEST(HeldOffTheLoops, ATurnLeftPastItsSigmasAroundTheLoopCountsAsAShiftDoes)
{
    const std::vector<SpreadEdge> misfits = {{0, 1, 0.001, 0.12}, {0, 1, 0.001, 0.11}};
    const std::vector<SpreadEdge> sigmas = {{0, 1, 0.002, 0.02}, {0, 1, 0.002, 0.02}};
    const std::vector<HeldOffTheLoops> h = heldOffTheLoops(misfits, sigmas, {1, 0}, {0, 0});
    EXPECT_EQ(h[1].pairs, (std::vector<std::size_t>{0, 1}));
    EXPECT_NEAR(h[1].degrees, 0.23, 1e-9);
    EXPECT_TRUE(heldFartherOffThanSolved(h[1]));
}

}  // namespace
}  // namespace zelt
