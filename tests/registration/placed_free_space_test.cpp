// The check of a solved block against its scanners' free space: a scan laid where another scanner looked
// through empty space is blamed, the scans it broke are not, and the reference scan is never blamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "registration/placed_free_space.h"
#include "registration/visibility_sphere.h"
#include "scan_job_pairs.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

// The room's points in the frame of a scanner standing over (x, y) of the room, facing as the room does.
std::vector<float> seenFrom(const std::vector<float>& room, double x, double y)
{
    std::vector<float> out(room);
    for (std::size_t i = 0; i < out.size(); i += 3) {
        out[i] -= float(x);
        out[i + 1] -= float(y);
    }
    return out;
}

PoseMatrix placedAt(double yawDeg, double x, double y)
{
    const Pose4 p = test::yawAndShift(yawDeg, x, y);
    PoseMatrix m;
    for (std::size_t k = 0; k < 16; ++k) m[k] = p[k];
    return m;
}

struct PlacedRoom : ::testing::Test {
    std::vector<float> room = test::room(3);
    std::vector<std::vector<float>> points;
    std::vector<PlacedScan> scans;
    // A scanner at (x, y, 1.5) of the room whose scan the solve placed at (yaw, px, py).
    void add(double x, double y, double yawDeg, double px, double py, bool reference = false)
    {
        points.push_back(seenFrom(room, x, y));
        PlacedScan s;
        s.hasStation = true;
        s.station = {0, 0, 1.5};
        s.pose = placedAt(yawDeg, px, py);
        s.placed = true;
        s.reference = reference;
        scans.push_back(s);
    }
    PlacedFreeSpaceResult check()
    {
        for (std::size_t i = 0; i < scans.size(); ++i) scans[i].points = &points[i];
        const PairGate gate = [](std::int32_t, std::int32_t, double inA, double inB) {
            return std::max(inA, inB) > 0.05;
        };
        return checkPlacedFreeSpace(scans, gate, 2);
    }
};

TEST_F(PlacedRoom, TruePlacementsPassAndAScanTurnedOntoItsRoomIsBlamed)
{
    add(0, 0, 0, 0, 0, true);
    add(1.5, -1, 0, 1.5, -1);
    PlacedFreeSpaceResult r = check();
    EXPECT_EQ(r.checked, 2);
    EXPECT_EQ(r.passed, 2);
    ASSERT_EQ(r.pairs.size(), 1u);
    EXPECT_LT(std::max(r.pairs[0].inA, r.pairs[0].inB), 0.01);

    // A third scan of the room, turned half a turn about its scanner: its walls stand in the others' free space.
    add(-2, 1, 180, -2, 1);
    r = check();
    EXPECT_EQ(r.checked, 3);
    EXPECT_EQ(r.passed, 2);
    EXPECT_FALSE(r.scans[0].fails);
    EXPECT_FALSE(r.scans[1].fails) << "broken by the turned scan, not to blame";
    EXPECT_TRUE(r.scans[2].fails);
    EXPECT_GT(r.scans[2].share, 0.05);
    EXPECT_GE(r.scans[2].against, 0);
}

// A scan laid 0.4 m off its place breaks a little of the others' free space, less than the pairs' gate lets
// through (here 10 %), more than a true placement does: it is not reported solved.
TEST_F(PlacedRoom, AScanBreakingMoreThanTrueFitsButUnderTheGateIsBlamed)
{
    add(0, 0, 0, 0, 0, true);
    add(1.5, -1, 0, 1.9, -1);
    for (std::size_t i = 0; i < scans.size(); ++i) scans[i].points = &points[i];
    const PairGate gate = [](std::int32_t, std::int32_t, double inA, double inB) { return std::max(inA, inB) > 0.10; };
    const PlacedFreeSpaceResult r = checkPlacedFreeSpace(scans, gate, 2);
    ASSERT_EQ(r.pairs.size(), 1u);
    const double share = std::max(r.pairs[0].inA, r.pairs[0].inB);
    EXPECT_GT(share, kTrueFitFreeSpace);
    EXPECT_LT(share, 0.10);
    EXPECT_TRUE(r.scans[1].fails);
    EXPECT_EQ(r.passed, 1);
}

TEST_F(PlacedRoom, AScanWithoutItsScannerOrNotPlacedIsNotChecked)
{
    add(0, 0, 0, 0, 0, true);
    add(1.5, -1, 180, 1.5, -1);
    scans[1].hasStation = false;
    add(-2, 1, 180, -2, 1);
    scans[2].placed = false;
    const PlacedFreeSpaceResult r = check();
    EXPECT_EQ(r.checked, 1);
    EXPECT_TRUE(r.pairs.empty());
    EXPECT_FALSE(r.scans[1].checked);
    EXPECT_FALSE(r.scans[2].fails);
}

// Scanners farther apart than kPlacedFreeSpaceReach are not measured against each other though their points
// meet: a hall 100 m long, each scan holding what lies within 50 m of its scanner, the reference near one end,
// a scanner 6 m from it and one 75 m off. A scan laid off beside a near one is still blamed; the far one's pairs
// are not measured.
TEST(PlacedFreeSpaceReach, AScanLaidOffBesideANearOneIsBlamedAndAFarOneIsNotMeasured)
{
    struct Case {
        const char* what;
        std::size_t laidOff;  // the scan laid across the hall
        double across;        // metres
        std::vector<bool> blamed;
    };
    const Case cases[] = {
        {"every scan where it belongs", 1, 0, {false, false, false}},
        {"the near scan laid 0.5 m across the hall", 1, 0.5, {false, true, false}},
    };
    const std::vector<float> hall = test::sampleBoxes({{{-50, -4, 0}, {50, 4, 4}}}, 0.25, 5);
    const double along[] = {-45, -39, 30};
    std::vector<std::vector<float>> points;
    for (const double x : along) {
        std::vector<float> seen;
        const std::vector<float> all = seenFrom(hall, x, 0);
        for (std::size_t i = 0; i < all.size(); i += 3)
            if (std::hypot(all[i], all[i + 1], all[i + 2] - 1.5) < 50) seen.insert(seen.end(), {all[i], all[i + 1], all[i + 2]});
        points.push_back(seen);
    }
    const PairGate gate = [](std::int32_t, std::int32_t, double inA, double inB) { return std::max(inA, inB) > 0.05; };
    for (const Case& c : cases) {
        std::vector<PlacedScan> scans(3);
        for (std::size_t i = 0; i < 3; ++i) {
            scans[i].points = &points[i];
            scans[i].hasStation = scans[i].placed = true;
            scans[i].station = {0, 0, 1.5};
            scans[i].pose = placedAt(0, along[i], i == c.laidOff ? c.across : 0);
        }
        scans[0].reference = true;
        const PlacedFreeSpaceResult r = checkPlacedFreeSpace(scans, gate, 2);
        EXPECT_EQ(r.checked, 3) << c.what;
        ASSERT_EQ(r.pairs.size(), 1u) << c.what << ": only the near pair is measured";
        EXPECT_EQ(r.pairs[0].a + r.pairs[0].b, 1) << c.what;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.scans[i].fails, c.blamed[i]) << c.what << ": scan " << i;
    }
}

// Each pair is measured once more with each scan but the reference turned half a turn about its own scanner. An
// empty box scanned from its middle puts its walls on themselves so turned: the pair cannot tell the turn from
// the pose. The room with its cupboard and pillar, scanned from its middle, puts them where the other scanner saw
// through empty space.
TEST(PlacedFreeSpaceTurn, OnlyWhatBreaksTheSymmetryTellsAHalfTurnFromThePose)
{
    struct Case {
        const char* what;
        std::vector<float> room;
        double middleY;
        bool told;
    };
    const Case cases[] = {{"an empty box", test::sampleBoxes({{{-5, -3, 0}, {5, 4, 3}}}, 0.06, 1), 0.5, false},
                          {"the room with its cupboard and pillar", test::room(3), 0.5, true}};
    for (const Case& c : cases) {
        std::vector<std::vector<float>> points = {seenFrom(c.room, 2, -1.5), seenFrom(c.room, 0, c.middleY)};
        std::vector<PlacedScan> scans(2);
        for (std::size_t i = 0; i < 2; ++i) {
            scans[i].points = &points[i];
            scans[i].hasStation = scans[i].placed = true;
            scans[i].station = {0, 0, 1.5};
        }
        scans[0].reference = true;
        scans[0].pose = placedAt(0, 2, -1.5);
        scans[1].pose = placedAt(0, 0, c.middleY);
        const PairGate gate = [](std::int32_t, std::int32_t, double inA, double inB) { return std::max(inA, inB) > 0.05; };
        const PlacedFreeSpaceResult r = checkPlacedFreeSpace(scans, gate, 2);
        ASSERT_EQ(r.pairs.size(), 1u) << c.what;
        const PlacedPairShares& p = r.pairs[0];
        EXPECT_FALSE(p.fails) << c.what << ": placed right";
        EXPECT_FALSE(p.turnedAMeasured) << c.what << ": the reference is never turned";
        EXPECT_TRUE(p.turnedBMeasured) << c.what;
        EXPECT_EQ(p.turnedBFails, c.told) << c.what;
    }
}

// A measured pair of scans a and b: failing, it breaks a fifth of a's free space; else a hundredth.
PlacedPairShares measuredPair(int a, int b, bool fails)
{
    PlacedPairShares p;
    p.a = a, p.b = b, p.inA = fails ? 0.2 : 0.01, p.inB = 0, p.fails = fails;
    return p;
}

// The blame on measured pairs: a scan failing with the reference takes the blame of its pairs; any other failing
// pair is laid on both its scans (a group of scans laid wrong together agrees with itself, so the pair cannot
// tell which side is right); the reference is never blamed.
TEST(BlameFailingPairs, AScanFailingWithTheReferenceTakesItsPairsOtherwiseBothAreBlamed)
{
    struct Case {
        const char* what;
        std::size_t scans;
        std::vector<PlacedPairShares> pairs;
        std::vector<std::uint8_t> blamed;
    };
    const std::vector<Case> cases = {
        {"nothing fails", 3, {measuredPair(0, 1, false), measuredPair(0, 2, false), measuredPair(1, 2, false)}, {0, 0, 0}},
        {"one scan fails with the reference", 3, {measuredPair(0, 1, false), measuredPair(0, 2, true), measuredPair(1, 2, false)}, {0, 0, 1}},
        {"and with another scan", 3, {measuredPair(0, 1, false), measuredPair(0, 2, true), measuredPair(1, 2, true)}, {0, 0, 1}},
        // Scans 2 and 3 agree with each other and with the reference and fail with 1, as a wrong pair of rooms
        // does with the true one: all three are blamed.
        {"two groups", 4, {measuredPair(0, 1, false), measuredPair(0, 2, false), measuredPair(0, 3, false), measuredPair(1, 2, true), measuredPair(1, 3, true),
                            measuredPair(2, 3, false)},
         {0, 1, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blameFailingPairs(c.scans, c.pairs, {1, 0, 0, 0}), c.blamed) << c.what;
}

// With the solve's pairs the groups that moved together are known: the pairs join each group, a failing pair
// between two scans cuts theirs. Of a failing pair between the reference's group and another, only the other
// group's scan is blamed; a pair inside one group, or between two groups away from the reference, is still laid on
// both. Scan 0 is the reference.
TEST(BlameFailingPairsByGroup, OnlyTheGroupAwayFromTheReferenceIsBlamed)
{
    struct Case {
        const char* what;
        SolveEdges edges;
        std::vector<PlacedPairShares> pairs;
        std::vector<std::int32_t> sameGroupAs0;  // 1: in the reference's group
        std::vector<std::uint8_t> blamed;
    };
    const std::vector<Case> cases = {
        // 2 and 3 slid together on the wrong pair 1-2: 1 is broken by them, not to blame.
        {"a block slid on a wrong pair", {{0, 1}, {1, 2}, {2, 3}}, {measuredPair(1, 2, true), measuredPair(1, 3, true), measuredPair(0, 3, false)},
         {1, 1, 0, 0}, {0, 0, 1, 1}},
        {"a failing pair the other pairs still join", {{0, 1}, {1, 2}, {0, 2}}, {measuredPair(1, 2, true)}, {1, 1, 1, 0},
         {0, 1, 1, 0}},
        {"two groups away from the reference", {{0, 1}, {2, 3}}, {measuredPair(2, 3, false), measuredPair(1, 2, false), measuredPair(3, 1, false),
                                                                 measuredPair(2, 4, true)},
         {1, 1, 0, 0}, {0, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.blamed.size();
        const std::vector<std::int32_t> groups = movedTogetherGroups(n, c.pairs, c.edges);
        for (std::size_t i = 0; i < c.sameGroupAs0.size(); ++i)
            EXPECT_EQ(groups[i] == groups[0], bool(c.sameGroupAs0[i])) << c.what << ": scan " << i;
        std::vector<std::uint8_t> reference(n, 0);
        reference[0] = 1;
        EXPECT_EQ(blameFailingPairsByGroup(n, c.pairs, reference, groups).blamed, c.blamed) << c.what;
    }
}

// Inside the reference's group a station laid wrong breaks the free space of the stations around it, a right one
// beside it only that one's: a failing pair is laid on the one of its scans that breaks others' too. Where neither
// or both do, the pair cannot tell. Scan 0 is the reference, every scan in its group.
TEST(BlameFailingPairsByGroup, InsideTheReferencesGroupTheScanBreakingOthersTooTakesThePair)
{
    struct Case {
        const char* what;
        std::vector<PlacedPairShares> pairs;
        std::vector<std::uint8_t> blamed;
    };
    const std::vector<Case> cases = {
        {"3 breaks both its neighbours", {measuredPair(1, 3, true), measuredPair(2, 3, true), measuredPair(1, 2, false)}, {0, 0, 0, 1}},
        {"3 breaks 1 only", {measuredPair(1, 3, true), measuredPair(2, 3, false), measuredPair(1, 2, false)}, {0, 1, 0, 1}},
        {"each breaks both others", {measuredPair(1, 3, true), measuredPair(2, 3, true), measuredPair(1, 2, true)}, {0, 1, 1, 1}},
    };
    const SolveEdges edges = {{0, 1}, {0, 2}, {0, 3}};
    for (const Case& c : cases) {
        const std::vector<std::int32_t> groups = movedTogetherGroups(4, c.pairs, edges);
        ASSERT_EQ(std::count(groups.begin(), groups.end(), groups[0]), 4) << c.what;
        EXPECT_EQ(blameFailingPairsByGroup(4, c.pairs, {1, 0, 0, 0}, groups).blamed, c.blamed) << c.what;
    }
}

// The generated house of a seed at a point count a station, written once per test program.
const test::ScanJobData& houseOf(std::int32_t seed, std::int32_t pointsPerScan)
{
    static std::map<std::pair<std::int32_t, std::int32_t>, test::ScanJobData> jobs;
    auto it = jobs.find({seed, pointsPerScan});
    if (it == jobs.end()) {
        ScanJobParams params = test::houseScanParams();
        params.seed = seed;
        params.pointsPerScan = pointsPerScan;
        it = jobs.emplace(std::make_pair(seed, pointsPerScan), test::makeScanJob(params)).first;
    }
    return it->second;
}

PoseMatrix poseMatrixOf(const RigidPose& p)
{
    PoseMatrix m = kIdentityPose;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) m[c * 4 + r] = p.r[r * 3 + c];
        m[12 + r] = p.t[r];
    }
    return m;
}

// The generated houses, every station where it belongs, scanner records at hand, the first fixed, each scan's
// sphere binned no finer than its own angular step (0.71 deg between beams at 100,000 points a station; 0.50 at
// 200,000, as fine as the pair search's bins, which stay): no true pair breaks more than true placements do. At
// the pair search's 0.5 deg bins, finer than the sparser scans' step, a point of one scan just past a row of the
// other's beams finds only farther ranges around it on floors and walls seen aslant, and true room and door pairs
// of 100,000 points break up to 3.8 % of each other's free space. A station laid 4 m off, or turned half a turn
// about its scanner, is still blamed at the coarser bins, at both densities.
TEST(PlacedFreeSpaceScanStep, TrueStationsOfAHousePassAndStationsLaidWrongAreBlamed)
{
    struct Case {
        const char* what;
        std::int32_t seed, pointsPerScan;
        double leastStep;     // degrees: what its scans' measured steps are above
        std::size_t station;  // the one laid wrong
        double shift;         // metres along x
        bool turned;          // half a turn about its scanner
    };
    const Case cases[] = {
        {"every station where it belongs (seed 7, 100k)", 7, 100000, 0.6, 0, 0, false},
        {"every station where it belongs (seed 3, 100k)", 3, 100000, 0.6, 0, 0, false},
        {"every station where it belongs (seed 12, 100k)", 12, 100000, 0.6, 0, 0, false},
        {"every station where it belongs (seed 7, 200k)", 7, 200000, 0.45, 0, 0, false},
        {"a station laid 4 m off (100k)", 7, 100000, 0.6, 4, 4, false},
        {"a station laid 4 m off (200k)", 7, 200000, 0.45, 4, 4, false},
        {"a station turned half a turn about its scanner (100k)", 7, 100000, 0.6, 2, 0, true},
        {"a station turned half a turn about its scanner (200k)", 7, 200000, 0.45, 2, 0, true},
    };
    for (const Case& c : cases) {
        const test::ScanJobData& job = houseOf(c.seed, c.pointsPerScan);
        ASSERT_TRUE(job.ok) << c.what;
        std::vector<PlacedScan> scans(job.stations.size());
        for (std::size_t i = 0; i < scans.size(); ++i) {
            PlacedScan& s = scans[i];
            s.points = &job.stations[i].xyz;
            s.hasStation = s.placed = true;
            s.reference = i == 0;
            s.pose = poseMatrixOf(job.stations[i].worldFromLocal);
            s.angularStep = scanAngularStepDegrees(*s.points, s.station);
            EXPECT_GT(s.angularStep, c.leastStep) << c.what << ": " << job.stations[i].name;
        }
        const bool wrong = c.shift != 0 || c.turned;
        if (c.shift != 0) scans[c.station].pose[12] += c.shift;
        if (c.turned) scans[c.station].pose = turnedAboutStation(scans[c.station].pose, scans[c.station].station);
        const PairGate gate = [](std::int32_t, std::int32_t, double, double) { return false; };
        const PlacedFreeSpaceResult r = checkPlacedFreeSpace(scans, gate, 2);
        double worst = 0;
        for (const PlacedPairShares& p : r.pairs) worst = std::max({worst, p.inA, p.inB});
        std::printf("  %s: %d of %d pass, the worst pair breaks %.2f %%\n", c.what, r.passed, r.checked, worst * 100);
        EXPECT_EQ(r.checked, std::int32_t(scans.size())) << c.what;
        for (std::size_t i = 0; i < scans.size(); ++i) {
            if (wrong && i != c.station) continue;
            EXPECT_EQ(r.scans[i].fails, wrong) << c.what << ": " << job.stations[i].name << " against "
                                              << job.stations[std::size_t(std::max(0, r.scans[i].against))].name
                                              << ", " << r.scans[i].share * 100 << " %";
        }
    }
}

// The house's scans where they belong, the first the reference, their stations as estimated ones.
std::vector<PlacedScan> placedAtTheirTruth(const test::ScanJobData& job)
{
    std::vector<PlacedScan> scans(job.stations.size());
    for (std::size_t i = 0; i < scans.size(); ++i) {
        PlacedScan& s = scans[i];
        s.points = &job.stations[i].xyz;
        s.hasStation = s.placed = s.stationEstimated = true;
        s.reference = i == 0;
        s.pose = poseMatrixOf(job.stations[i].worldFromLocal);
        s.angularStep = scanAngularStepDegrees(*s.points, s.station);
    }
    return scans;
}

// A room scanned from its middle and turned half a turn about its scanner lays its walls on themselves: at 100,000
// points a station, binned at its own angular step, the doorways' and neighbours' scanners see it break only
// 2.3-2.9 % of their free space so turned, under what true placements of scans without station records may break
// (3 %), yet many times what they see it break at its true pose. A room laid turned breaks more at its pose than
// turned back onto its truth, so its turn stays untold.
TEST(PlacedFreeSpaceTurn, ARoomIsToldFromItsHalfTurnWhenTheTurnBreaksClearlyMoreThanItsPose)
{
    struct Case {
        const char* what;
        std::int32_t seed;
        std::size_t station;
        bool laidTurned;
        bool told;
    };
    const Case cases[] = {
        {"room 3-1 of seed 2 where it belongs", 2, 2, false, true},
        {"room 1-2 of seed 15 where it belongs", 15, 3, false, true},
        {"room 3-1 of seed 2 laid turned", 2, 2, true, false},
        {"room 1-2 of seed 15 laid turned", 15, 3, true, false},
    };
    for (const Case& c : cases) {
        const test::ScanJobData& job = houseOf(c.seed, 100000);
        ASSERT_TRUE(job.ok) << c.what;
        std::vector<PlacedScan> scans = placedAtTheirTruth(job);
        if (c.laidTurned) scans[c.station].pose = turnedAboutStation(scans[c.station].pose, scans[c.station].station);
        const PairGate gate = [](std::int32_t, std::int32_t, double, double) { return false; };
        const PlacedFreeSpaceResult r = checkPlacedFreeSpace(scans, gate, 2);
        ASSERT_FALSE(r.scans[c.station].fails) << c.what << ": its pose breaks no more than true placements do";
        bool told = false;
        double turned = 0;
        for (const PlacedPairShares& p : r.pairs) {
            if (std::size_t(p.a) == c.station) told = told || p.turnedAFails, turned = std::max(turned, p.turnedA);
            if (std::size_t(p.b) == c.station) told = told || p.turnedBFails, turned = std::max(turned, p.turnedB);
        }
        EXPECT_EQ(told, c.told) << c.what << ": turned it breaks at most " << turned * 100 << " %";
        EXPECT_EQ(r.scans[c.station].turnTold, c.told) << c.what;
    }
}

// A scan's turn is measured against its pairs nearest first and no further once one tells it: what the whole
// block decides of each scan's turn is what its pairs with the scans not blamed, each measured alone, decide
// together. One house as placed, one with a room laid turned (no pair tells it: all are measured), one with a
// station 4 m off (blamed: the others' pairs with it do not count).
TEST(PlacedFreeSpaceTurn, EachScansTurnIsDecidedAsItsPairsMeasuredOneByOneDecideIt)
{
    struct Case {
        const char* what;
        std::int32_t seed;
        std::size_t station;
        bool laidTurned;
        double shift;
    };
    const Case cases[] = {
        {"seed 2 as placed", 2, 0, false, 0},
        {"seed 2, room 3-1 laid turned", 2, 2, true, 0},
        {"seed 7, a station 4 m off", 7, 4, false, 4},
    };
    const PairGate gate = [](std::int32_t, std::int32_t, double inA, double inB) { return std::max(inA, inB) > 0.05; };
    for (const Case& c : cases) {
        const test::ScanJobData& job = houseOf(c.seed, 100000);
        ASSERT_TRUE(job.ok) << c.what;
        std::vector<PlacedScan> scans = placedAtTheirTruth(job);
        if (c.laidTurned) scans[c.station].pose = turnedAboutStation(scans[c.station].pose, scans[c.station].station);
        scans[c.station].pose[12] += c.shift;
        const PlacedFreeSpaceResult r = checkPlacedFreeSpace(scans, gate, 2);
        int told = 0, untold = 0;
        for (std::size_t s = 1; s < scans.size(); ++s) {
            if (!r.scans[s].checked || r.scans[s].fails) continue;
            bool measured = false, anyTold = false;
            for (std::size_t o = 0; o < scans.size(); ++o) {
                if (o == s || !r.scans[o].checked || r.scans[o].fails) continue;
                PlacedScan other = scans[o], self = scans[s];
                other.reference = true;
                self.reference = false;
                const PlacedFreeSpaceResult alone = checkPlacedFreeSpace({other, self}, gate, 2);
                measured = measured || alone.scans[1].turnMeasured;
                anyTold = anyTold || alone.scans[1].turnTold;
            }
            EXPECT_EQ(r.scans[s].turnMeasured, measured) << c.what << ": " << job.stations[s].name;
            EXPECT_EQ(r.scans[s].turnTold, anyTold) << c.what << ": " << job.stations[s].name;
            (anyTold ? told : untold) += 1;
        }
        std::printf("  %s: %d turns told, %d not\n", c.what, told, untold);
        if (c.laidTurned) {
            EXPECT_FALSE(r.scans[c.station].turnTold) << c.what;
        }
        if (c.shift != 0) {
            EXPECT_TRUE(r.scans[c.station].fails) << c.what;
        }
    }
}

}  // namespace
}  // namespace zelt
