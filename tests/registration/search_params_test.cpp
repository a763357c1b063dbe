// The block search's settings, the preset by scan kind and the free-space gates.
#include <gtest/gtest.h>

#include "registration/reg_threads.h"
#include "registration/search_params.h"

namespace zelt {
namespace {

TEST(SearchParams, PresetsAndTheVerificationsIcpSettings)
{
    const SearchParams defaults;
    EXPECT_EQ(defaults.icp.maxPoints, 40000u);
    EXPECT_EQ(defaults.icp.iterations, 15);
    EXPECT_EQ(defaults.icp.threads, 1);
    EXPECT_EQ(defaults.icp.yawSearchDeg, 5.0);
    EXPECT_EQ(defaults.icp.minTightFirst, 0.01);
    EXPECT_EQ(defaults.icp.minPlaneLevel, (std::array<double, 4>{0.006, 0.02, 0, 0}));
    // These fields must follow IcpParams' own defaults, so a change there reaches the search as
    // well; the values above are the search's own.
    const IcpParams plain;
    EXPECT_EQ(defaults.icp.coarseGate, plain.coarseGate);
    EXPECT_EQ(defaults.icp.guardDeg, plain.guardDeg);
    EXPECT_EQ(defaults.icp.yawStepDeg, plain.yawStepDeg);

    // Kind 0, unknown, gets the same values as indoor; only kind 2, outdoor, gets the coarser
    // cell, the wider extent and the looser rmse limit.
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        SearchParams p;
        // A caller that wants its own thread count must set it after the preset, which puts it
        // back to 0.
        p.threads = 5;  // overwritten by the preset
        searchParamsFor(p, kind);
        EXPECT_EQ(p.threads, 0);
        EXPECT_EQ(p.mapCell, kind == 2 ? 1.0 : 0.5);
        EXPECT_EQ(p.mapExtent, kind == 2 ? 48.0 : 32.0);
        EXPECT_EQ(p.maxRmse, kind == 2 ? 0.03 : 0.02);
        EXPECT_EQ(p.mapVoxel, defaults.mapVoxel);
        EXPECT_EQ(p.gateMUpper, defaults.gateMUpper);
    }
    // Equal addresses show that each call returns the same shared object, not a fresh copy.
    EXPECT_EQ(&defaultSearchParams(), &defaultSearchParams());
    EXPECT_EQ(defaultSearchParams().pairsPerScan, 10);
}

TEST(SearchParams, FreeSpaceGatesByTable)
{
    SearchParams p;
    // Two indoor scans get gate M, a mixed pair gets L, and the call with the flag set gets S, the
    // strictest limits of the three.
    const FreeSpaceGate m = freeSpaceGate(p, false, 1, 1), l = freeSpaceGate(p, false, 1, 2),
                        s = freeSpaceGate(p, true, 2, 2);
    EXPECT_EQ(m.tag, 'M');
    EXPECT_EQ(l.tag, 'L');
    EXPECT_EQ(s.tag, 'S');
    EXPECT_EQ(s.lower, 0.03);
    EXPECT_EQ(s.upper, 0.15);
    EXPECT_EQ(l.lower, 0.08);
    EXPECT_EQ(l.upper, 0.4);
    // A pair fails when the smaller of its two shares exceeds the lower limit or the larger
    // exceeds the upper one. With L's 0.08, shares 0.07 and 0.09 pass but 0.09 and 0.09 fail. A
    // limit of -1 switches that side off, and a share of -1 cannot fail the gate by itself.
    struct Case {
        FreeSpaceGate gate;
        double a, b;
        bool fails;
    } cases[] = {
        {m, 0.06, 0.07, true},  {m, 0.04, 0.29, false}, {m, 0.0, 0.31, true},    {m, -1, 0.2, false},
        {m, -1, 0.35, true},    {l, 0.07, 0.09, false}, {l, 0.09, 0.09, true},   {s, 0.04, 0.04, true},
        {s, 0.02, 0.14, false}, {s, 0.0, 0.16, true},   {{-1, 0.3, 'X'}, 0.2, 0.2, false},
        {{-1, 0.3, 'X'}, 0.0, 0.31, true},              {{0.05, -1, 'X'}, 0.06, 0.06, true},
        {{0.05, -1, 'X'}, 0.0, 0.9, false},             {m, -1, -1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(freeSpaceGateFails(p, c.gate, c.a, c.b), c.fails) << c.gate.tag << " " << c.a << " " << c.b;
    // Shares of 0.9 break both of M's limits, so only the switch can let this pair pass.
    p.freeSpaceTest = false;
    EXPECT_FALSE(freeSpaceGateFails(p, m, 0.9, 0.9));
}

TEST(SearchParams, ThreadCountOfASearch)
{
    // Fixes the hardware count so that the results don't depend on the machine. A request for 12
    // is cut to 8, and zero or a negative request takes all 8.
    pinHardwareThreads(8);
    SearchParams p;
    for (const auto& [asked, used] : {std::pair{3, 3}, {12, 8}, {0, 8}, {-2, 8}, {8, 8}}) {
        p.threads = asked;
        EXPECT_EQ(searchThreadCount(p), used) << asked;
    }
    // Even with a hardware count of 0 a search must get one thread.
    pinHardwareThreads(0);
    p.threads = 0;
    EXPECT_EQ(searchThreadCount(p), 1);
    pinHardwareThreads(-1);
}

}  // namespace
}  // namespace zelt
