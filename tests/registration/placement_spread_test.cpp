#include "registration/placement_spread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace zelt {
namespace {

using Stations = std::vector<std::array<double, 3>>;

// Stations along x every `step` metres, the first one the anchor, joined one to the next.
struct Chain {
    Stations stations;
    std::vector<std::uint8_t> anchor;
    std::vector<SpreadEdge> edges;
};

Chain chain(int count, double step, double metres, double degrees)
{
    Chain c;
    for (int i = 0; i < count; ++i) {
        c.stations.push_back({step * i, 0, 1.6});
        c.anchor.push_back(i == 0);
        if (i > 0) c.edges.push_back({i - 1, i, metres, degrees});
    }
    return c;
}

TEST(PlacementSpread, GrowsAlongAChainWithTheLeverOfEveryTurnBehindIt)
{
    const Chain c = chain(6, 10, 0.003, 0.02);
    const std::vector<PlacementSpread> s = placementSpread(c.stations, c.anchor, c.edges, true);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_TRUE(s[0].reached);
    EXPECT_EQ(s[0].metres, 0.0);
    for (std::size_t i = 1; i < s.size(); ++i) {
        EXPECT_TRUE(s[i].reached);
        EXPECT_GT(s[i].metres, s[i - 1].metres) << i;
        EXPECT_GT(s[i].degrees, s[i - 1].degrees) << i;
    }
    // The nearest one: its own pair's 3 mm on each axis. The next: two pairs' shifts and the first one's turn
    // of 0.02 deg over the 10 m between them: sqrt(6 x 3^2 + 3.5^2) mm.
    EXPECT_NEAR(s[1].metres, 0.00520, 0.00002);
    EXPECT_NEAR(s[1].degrees, 0.02, 1e-9);
    EXPECT_NEAR(s[2].metres, 0.00813, 0.0001);
    EXPECT_FALSE(pinnedLooserThanSolved(s[1]));
    EXPECT_TRUE(pinnedLooserThanSolved(s[5]));
}

// Where the line lies, in one sigma of a station's spread: within 2 cm / 0.2 deg at two and a half sigmas it is
// solved (a far station pinned to 1.9 cm there would be withheld at three sigmas), beyond that not.
TEST(PlacementSpread, AStationIsSolvedWhenTwoAndAHalfSigmasOfItsSpreadStayWithinTheTolerance)
{
    struct Case {
        const char* name;
        double metres, degrees;
        bool looser;
    };
    const Case cases[] = {
        {"1.9 cm at two and a half sigmas", 0.0076, 0.01, false},
        {"2.1 cm", 0.0084, 0.01, true},
        {"0.19 deg", 0.002, 0.076, false},
        {"0.21 deg", 0.002, 0.084, true},
    };
    for (const Case& c : cases) EXPECT_EQ(pinnedLooserThanSolved({true, c.metres, c.degrees}), c.looser) << c.name;
}

// What changes a station's spread, each against the chain above (six stations 10 m apart, 4 mm / 0.02 deg).
TEST(PlacementSpread, LoopsTightenItWorseEdgesAndFreeTiltsLoosenIt)
{
    const Chain base = chain(6, 10, 0.004, 0.02);
    const double far = placementSpread(base.stations, base.anchor, base.edges, true)[5].metres;
    struct Case {
        std::string name;
        Chain chain;
        bool levelled = true;
        bool looser = false;
    };
    std::vector<Case> cases;
    {
        Case k{"a second anchor at the far end", base};
        k.chain.stations.push_back({60, 0, 1.6});
        k.chain.anchor.push_back(1);
        k.chain.edges.push_back({5, 6, 0.004, 0.02});
        cases.push_back(k);
    }
    {
        Case k{"a second chain beside it, joined rung by rung", base};
        for (int i = 0; i < 6; ++i) {
            k.chain.stations.push_back({10.0 * i, 10, 1.6});
            k.chain.anchor.push_back(0);
            k.chain.edges.push_back({i, 6 + i, 0.004, 0.02});
            if (i > 0) k.chain.edges.push_back({5 + i, 6 + i, 0.004, 0.02});
        }
        cases.push_back(k);
    }
    {
        Case k{"one pair of the chain off by 2 cm", base};
        k.chain.edges[2].metres = 0.02;
        k.looser = true;
        cases.push_back(k);
    }
    {
        Case k{"tilts free", base};
        k.levelled = false;
        k.looser = true;
        cases.push_back(k);
    }
    for (const Case& k : cases) {
        const double m = placementSpread(k.chain.stations, k.chain.anchor, k.chain.edges, k.levelled)[5].metres;
        if (k.looser)
            EXPECT_GT(m, far * 1.05) << k.name;
        else
            EXPECT_LT(m, far * 0.95) << k.name;
    }
}

TEST(PlacementSpread, APairClaimingNoSpreadStillLeavesTheStationsBeyondItSolvable)
{
    const Chain c = chain(3, 30, 0, 0);
    const std::vector<PlacementSpread> s = placementSpread(c.stations, c.anchor, c.edges, true);
    EXPECT_TRUE(s[2].reached);
    EXPECT_GT(s[1].metres, 0.0);
    EXPECT_GT(s[2].metres, s[1].metres);
    EXPECT_FALSE(pinnedLooserThanSolved(s[2]));
}

TEST(PlacementSpread, StationsNoAnchorReachesAndBadEdgesAreLeftOut)
{
    Chain c = chain(3, 10, 0.004, 0.02);
    c.stations.push_back({100, 0, 1.6});
    c.anchor.push_back(0);
    c.edges.push_back({3, 3, 0.004, 0.02});
    c.edges.push_back({3, 9, 0.004, 0.02});
    c.edges.push_back({-1, 3, 0.004, 0.02});
    const std::vector<PlacementSpread> s = placementSpread(c.stations, c.anchor, c.edges, true);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_TRUE(s[2].reached);
    EXPECT_FALSE(s[3].reached);
    EXPECT_EQ(s[3].metres, 0.0);
    EXPECT_FALSE(pinnedLooserThanSolved(s[3]));
    // Nothing to anchor to: nobody is reached but the anchors.
    EXPECT_TRUE(placementSpread(c.stations, std::vector<std::uint8_t>(4, 0), c.edges, true)[1].reached == false);
}

// Every pair of a chain placing the next station 0.05 % farther out than it stands (the block stretched about its
// anchor) carries each station by that share of its distance from the anchor; an anchor at the far end as well
// holds the stretch at both ends, and a turn's move is a turn's.
TEST(PlacementSpread, APairsOwnMovesCarryTheStationsBeyondIt)
{
    const Chain c = chain(4, 10, 0.004, 0.02);
    const std::vector<std::array<double, 6>> stretchedOut(c.edges.size(), {0.005, 0, 0, 0, 0, 0});
    std::vector<PlacementSpread> m = placementMoves(c.stations, c.anchor, c.edges, stretchedOut, true);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].metres, 0.0);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(m[i].metres, 0.005 * double(i), 1e-9) << i;
    Chain held = c;
    held.anchor[3] = 1;
    m = placementMoves(held.stations, held.anchor, held.edges, stretchedOut, true);
    EXPECT_NEAR(m[1].metres, 0.005 - 0.015 / 3, 1e-6);
    const std::vector<std::array<double, 6>> turned(c.edges.size(), {0, 0, 0, 0, 0, 0.001});
    m = placementMoves(c.stations, c.anchor, c.edges, turned, false);
    EXPECT_NEAR(m[3].degrees, 0.003 * 180 / M_PI, 1e-9);
    // Levelled, the turns about the horizontal axes are no move at all.
    const std::vector<std::array<double, 6>> tilted(c.edges.size(), {0, 0, 0, 0.001, 0, 0});
    EXPECT_EQ(placementMoves(c.stations, c.anchor, c.edges, tilted, true)[3].degrees, 0.0);
}

// A stretch the pairs cannot show adds to two sigmas of what their own fits leave: a station 33 m out on a
// stretched site is not reported solved once the two take it beyond the tolerance, however closely the pairs
// with their ranges' allowance pin it.
TEST(PlacementSpread, AStationTheStretchCarriesBeyondTheToleranceIsLooser)
{
    struct Case {
        const char* name;
        double metres, degrees;                // three sigmas of the fits' own spread
        double stretchMetres, stretchDegrees;  // where the stretch moves it
        bool looser;
    };
    const Case cases[] = {
        {"33 m out, the fits' 8 mm and a stretch of 1.5 cm", 0.0081, 0.014, 0.015, 0.001, true},
        {"the same fits, a stretch of 1.3 cm", 0.0081, 0.014, 0.013, 0.001, false},
        {"the fits' 1.9 cm, not stretched", 0.019, 0.015, 0, 0, false},
        {"turned 0.12 deg beside the fits' 0.15 deg", 0.005, 0.15, 0.001, 0.12, true},
    };
    for (const Case& c : cases) {
        const PlacementSpread spread{true, c.metres / kSpreadSigmas, c.degrees / kSpreadSigmas};
        EXPECT_EQ(stretchedLooserThanSolved(spread, {true, c.stretchMetres, c.stretchDegrees}), c.looser) << c.name;
        EXPECT_FALSE(pinnedLooserThanSolved(spread)) << c.name;
    }
}

// A grid of stations, each joined to its neighbours across and along, the corner the anchor: each pair misfits
// the solve by its own sigma times a spread of factors (those of the loops' share of a unit misfit, scaled). A
// block whose pairs misfit as their sigmas tell is pinned as they tell; one whose every pair misfits three times
// as much is pinned three times less closely; one whose pairs misfit less, more closely once enough pairs tell
// it, and no closer than the tightest the loops may tell; a few pairs far off (the solve down-weights them) do
// not loosen the rest; a chain has no loop to tell its misfits by.
TEST(PlacementSpread, TheLoopsLoosenOrTightenAStationAsFarAsTheyFindThePairsOffTheirSigmas)
{
    struct Case {
        const char* name;
        double scale;   // every pair's misfit over what its sigma tells
        int farOff;     // pairs misfitting twenty times their sigma
        bool looped;
        int side;                // stations on each side of the square grid
        double metres, degrees;  // the factors told
    };
    const Case cases[] = {
        {"misfits as the sigmas tell", 1, 0, true, 4, 1, 1},
        {"misfits three times as large", 3, 0, true, 4, 3, 3},
        {"misfits as the sigmas tell, three pairs far off", 1, 3, true, 4, 1, 1},
        {"a chain three times off", 3, 0, false, 4, 1, 1},
        // 24 pairs are too few to pin anyone closer than the fits claim; 144 tell it, to a half at most.
        {"misfits 0.7 times as large, few pairs", 0.7, 0, true, 4, 1, 1},
        {"misfits 0.7 times as large, many pairs", 0.7, 0, true, 9, 0.7, 0.7},
        {"misfits a fifth as large, many pairs", 0.2, 0, true, 9, kTightestFromLoops, kTightestFromLoops},
    };
    for (const Case& c : cases) {
        const int across = c.side, along = c.side;
        std::vector<std::uint8_t> anchor(across * along, 0);
        anchor[0] = 1;
        std::vector<SpreadEdge> edges;
        for (int i = 0; i < across * along; ++i) {
            if (i % across + 1 < across && (c.looped || i / across == 0)) edges.push_back({i, i + 1, 0.002, 0.01});
            if (i + across < across * along && (c.looped || i % across == across - 1)) edges.push_back({i, i + across, 0.002, 0.01});
        }
        int free = 0;
        for (const std::uint8_t a : anchor) free += !a;
        const double share = c.looped ? double(int(edges.size()) - free) / double(edges.size()) : 0;
        // Each pair expected to misfit by the loops' share of its sigma (a chain's by none).
        std::vector<SpreadEdge> expected;
        for (const SpreadEdge& e : edges)
            expected.push_back({e.a, e.b, e.metres * std::sqrt(3 * share), e.degrees * std::sqrt(share)});
        // Unit misfits about the medians of one and three squared normals, spread both ways.
        const double spreads[] = {0.5, 1.3, 0.8, 1.6, 1.0, 0.7, 1.2, 1.9, 0.9, 1.1, 0.6, 1.4};
        std::vector<SpreadEdge> misfits;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const double unit = spreads[k % std::size(spreads)] * std::sqrt(c.looped ? share : 1.0) * (int(k) < c.farOff ? 20 : c.scale);
            misfits.push_back({edges[k].a, edges[k].b, unit * std::sqrt(2.366) * edges[k].metres, unit * std::sqrt(0.455) * edges[k].degrees});
        }
        const SpreadFromLoops loops = spreadFromLoops(edges, expected, misfits, true);
        EXPECT_NEAR(loops.metres, c.metres, 0.25 * c.metres) << c.name;
        EXPECT_NEAR(loops.degrees, c.degrees, 0.25 * c.degrees) << c.name;
        const std::vector<SpreadEdge> told = edgesAsTheLoopsTell(edges, loops);
        ASSERT_EQ(told.size(), edges.size()) << c.name;
        EXPECT_DOUBLE_EQ(told[0].metres, edges[0].metres * loops.metres) << c.name;
        EXPECT_DOUBLE_EQ(told[0].degrees, edges[0].degrees * loops.degrees) << c.name;
    }
}

// Seeded synthetic blocks, each pair's squared misfit over its expected one drawn as a squared unit normal on its
// axes times the block's true factor squared (a few pairs ten times that far off): the factor read from the same
// blocks by the loops and by the median of the squared ratios (over that of a unit normal's) beside it. The loops'
// reading is right on average at factor 1 (where enough pairs tell a factor below 1) and 2, swings less by chance
// than the median's, and the pairs far off loosen it no more than they loosen the median's.
TEST(PlacementSpread, TheLoopsFactorIsRightOnAverageAndSwingsLessByChanceThanTheMedians)
{
    struct Case {
        const char* name;
        int pairs;
        bool levelled;  // the turn on one axis, else on three like the shift
        double factor;
        int farOff;  // pairs ten times as far off as the rest
    };
    const Case cases[] = {
        {"15 pairs levelled, factor 2", 15, true, 2, 0},
        {"20 pairs levelled, factor 2", 20, true, 2, 0},
        {"40 pairs with free tilts, factor 2", 40, false, 2, 0},
        {"20 pairs levelled, factor 1", 20, true, 1, 0},
        {"60 pairs levelled, factor 1", 60, true, 1, 0},
        {"60 pairs with free tilts, factor 1", 60, false, 1, 0},
        {"20 pairs levelled, factor 1, three far off", 20, true, 1, 3},
        {"25 pairs levelled, factor 2, three far off", 25, true, 2, 3},
        {"30 pairs with free tilts, factor 2, two far off", 30, false, 2, 2},
    };
    const int blocks = 2000;
    for (const Case& c : cases) {
        std::mt19937 random(1234 + c.pairs);
        std::normal_distribution<double> normal;
        const auto unitMisfit = [&](int axes) {
            double squares = 0;
            for (int i = 0; i < axes; ++i) squares += std::pow(normal(random), 2);
            return std::sqrt(squares / axes);
        };
        const double least = c.pairs >= int(kLeastPairsToTighten) ? kTightestFromLoops : 1.0;
        const auto medianReading = [&](std::vector<double> squared, double medianOnItsAxes) {
            std::sort(squared.begin(), squared.end());
            const std::size_t n = squared.size();
            const double median = n % 2 ? squared[n / 2] : (squared[n / 2 - 1] + squared[n / 2]) / 2;
            return std::max(std::sqrt(median / medianOnItsAxes), least);
        };
        std::vector<double> loopsTurns, medianTurns, loopsShifts, medianShifts;
        for (int block = 0; block < blocks; ++block) {
            std::vector<SpreadEdge> edges, expected, misfits;
            std::vector<double> shiftRatios, turnRatios;
            for (int k = 0; k < c.pairs; ++k) {
                const double off = c.factor * (k < c.farOff ? 10 : 1);
                edges.push_back({k, k + 1, 0.002, 0.01});
                expected.push_back({k, k + 1, 0.0015, 0.006});
                misfits.push_back({k, k + 1, 0.0015 * off * unitMisfit(3), 0.006 * off * unitMisfit(c.levelled ? 1 : 3)});
                shiftRatios.push_back(std::pow(misfits.back().metres / expected.back().metres, 2));
                turnRatios.push_back(std::pow(misfits.back().degrees / expected.back().degrees, 2));
            }
            const SpreadFromLoops loops = spreadFromLoops(edges, expected, misfits, c.levelled);
            loopsShifts.push_back(loops.metres);
            loopsTurns.push_back(loops.degrees);
            medianShifts.push_back(medianReading(shiftRatios, 2.366 / 3));
            medianTurns.push_back(medianReading(turnRatios, c.levelled ? 0.455 : 2.366 / 3));
        }
        const auto mean = [](const std::vector<double>& v) {
            double sum = 0;
            for (const double x : v) sum += x;
            return sum / double(v.size());
        };
        const auto quantile = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return v[std::size_t(q * double(v.size() - 1))];
        };
        const std::pair<const char*, const std::vector<double>*> readings[] = {{"shift", &loopsShifts}, {"turn", &loopsTurns}};
        const std::vector<double>* medians[] = {&medianShifts, &medianTurns};
        for (int r = 0; r < 2; ++r) {
            const auto& [what, loops] = readings[r];
            const std::vector<double>& median = *medians[r];
            const std::string name = std::string(c.name) + ", " + what;
            if (c.farOff == 0 && (c.factor > 1 || least < 1)) {
                EXPECT_NEAR(mean(*loops), c.factor, 0.03 * c.factor) << name;
            }
            if (c.farOff == 0 && c.factor > 1) {
                EXPECT_LT(quantile(*loops, 0.95) - quantile(*loops, 0.05), quantile(median, 0.95) - quantile(median, 0.05)) << name;
            }
            EXPECT_LT(quantile(*loops, 0.95), quantile(median, 0.95)) << name;
            EXPECT_GT(quantile(*loops, 0.05), quantile(median, 0.05) - 0.01 * c.factor) << name;
            if (c.farOff > 0) {
                EXPECT_LT(mean(*loops), 1.02 * mean(median)) << name;
            }
        }
    }
}

// Three stations on one spot (no lever: each shift and turn is a loop of its own), the first the anchor, joined
// in a triangle: the loop's misfit is shared among its pairs as the solve weighs them, each pair keeping its
// share of the loop's noise; a chain keeps none.
TEST(PlacementSpread, EachPairIsExpectedToMisfitByWhatTheSolveLeavesItOfItsLoop)
{
    struct Case {
        const char* name;
        bool looped;
        double looseTurn;  // how many times the fit's turn sigma the solve weighs the closing pair's turn by
        double closing, others;  // the turn expected of the closing pair and of the others, in their sigmas
    };
    const double shared = std::sqrt(3.0) / 102;  // the loop's noise (three sigmas squared) in 1 : 1 : 100
    const Case cases[] = {
        {"a triangle weighed as its fits", true, 1, std::sqrt(1.0 / 3), std::sqrt(1.0 / 3)},
        {"the closing pair's turn held ten times as loosely", true, 10, 100 * shared, shared},
        {"a chain", false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::array<double, 3>> stations(3, {4, 2, 0});
        const std::vector<std::uint8_t> anchor = {1, 0, 0};
        std::vector<SpreadEdge> edges = {{0, 1, 0.002, 0.01}, {1, 2, 0.002, 0.01}};
        if (c.looped) edges.push_back({0, 2, 0.002, 0.01});
        std::vector<SpreadEdge> solve = edges;
        solve.back().degrees *= c.looseTurn;
        const std::vector<SpreadEdge> expected = expectedMisfits(stations, anchor, edges, solve, true);
        ASSERT_EQ(expected.size(), edges.size()) << c.name;
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const bool closing = c.looped && k + 1 == edges.size();
            EXPECT_NEAR(expected[k].degrees / edges[k].degrees, closing ? c.closing : c.others, 1e-6) << c.name << " pair " << k;
            // The shifts are weighed as the fits: a third of each axis' loop noise on each pair.
            EXPECT_NEAR(expected[k].metres / edges[k].metres, c.looped ? 1 : 0, 1e-6) << c.name << " pair " << k;
        }
    }
}

// Weighed as their fits tell, the pairs of a block keep of their noise, summed over the block in their own
// sigmas, as many squares as the block has measures more than unknowns (every shift and turn of every pair, less
// every free station's): what the solve leaves is the measures' part that no placement can take out.
TEST(PlacementSpread, PairsWeighedAsTheirFitsKeepTheBlocksRedundancyOfTheirNoise)
{
    struct Case {
        const char* name;
        bool levelled;
        std::vector<std::size_t> anchors;
    };
    const Case cases[] = {
        {"levelled, one fixed corner", true, {0}},
        {"levelled, two fixed corners", true, {0, 15}},
        {"free tilts, one fixed corner", false, {0}},
    };
    const int side = 4;
    for (const Case& c : cases) {
        std::vector<std::array<double, 3>> stations;
        std::vector<SpreadEdge> edges;
        for (int i = 0; i < side * side; ++i) {
            stations.push_back({10.0 * (i % side) + 0.3 * (i % 3), 12.0 * (i / side), 0.5 * (i % 2)});
            if (i % side + 1 < side) edges.push_back({i, i + 1, 0.002 + 0.0005 * (i % 3), 0.01 + 0.004 * (i % 2)});
            if (i + side < side * side) edges.push_back({i, i + side, 0.003, 0.02 + 0.003 * (i % 3)});
        }
        edges.push_back({0, side * side - 1, 0.004, 0.015});
        std::vector<std::uint8_t> anchor(stations.size(), 0);
        for (const std::size_t a : c.anchors) anchor[a] = 1;
        const std::vector<SpreadEdge> expected = expectedMisfits(stations, anchor, edges, edges, c.levelled);
        ASSERT_EQ(expected.size(), edges.size()) << c.name;
        double kept = 0;
        for (std::size_t k = 0; k < edges.size(); ++k)
            kept += std::pow(expected[k].metres / edges[k].metres, 2) + std::pow(expected[k].degrees / edges[k].degrees, 2);
        const int width = c.levelled ? 4 : 6;
        const double redundancy = double(width) * (double(edges.size()) - double(stations.size() - c.anchors.size()));
        EXPECT_NEAR(kept, redundancy, 1e-6 * redundancy) << c.name;
    }
}

// A block whose solve weighs its turns more loosely than the fits tell (a turn as a shift at its lever) leaves
// the pairs' turns off by more than the loops' share of their sigmas although every fit is as good as it says:
// measured against what the solve is expected to leave each pair, the loops loosen nobody.
TEST(PlacementSpread, PairsTheSolveHoldsLooselyMisfitingAsExpectedLoosenNobody)
{
    const int across = 4, along = 4;
    std::vector<std::array<double, 3>> stations;
    for (int i = 0; i < across * along; ++i) stations.push_back({10.0 * (i % across), 10.0 * (i / across), 0});
    std::vector<std::uint8_t> anchor(stations.size(), 0);
    anchor[0] = 1;
    std::vector<SpreadEdge> edges, solve;
    for (int i = 0; i < across * along; ++i) {
        if (i % across + 1 < across) edges.push_back({i, i + 1, 0.002, 0.01});
        if (i + across < across * along) edges.push_back({i, i + across, 0.002, 0.01});
    }
    for (SpreadEdge e : edges) solve.push_back({e.a, e.b, e.metres, 180 / M_PI * e.metres / 5});
    const std::vector<SpreadEdge> expected = expectedMisfits(stations, anchor, edges, solve, true);
    ASSERT_EQ(expected.size(), edges.size());
    // Misfits about the medians of one and three squared normals times what each pair is expected to keep.
    const double spreads[] = {0.5, 1.3, 0.8, 1.6, 1.0, 0.7, 1.2, 1.9, 0.9, 1.1, 0.6, 1.4};
    std::vector<SpreadEdge> misfits;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const double unit = spreads[k % std::size(spreads)];
        misfits.push_back({edges[k].a, edges[k].b, unit * std::sqrt(2.366 / 3) * expected[k].metres,
                           unit * std::sqrt(0.455) * expected[k].degrees});
    }
    const SpreadFromLoops loops = spreadFromLoops(edges, expected, misfits, true);
    EXPECT_NEAR(loops.metres, 1, 0.15);
    EXPECT_NEAR(loops.degrees, 1, 0.15);
}

}  // namespace
}  // namespace zelt
