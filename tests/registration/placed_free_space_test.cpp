// The check of a solved block against its scanners' free space: a scan laid where another scanner looked
// through empty space is blamed, the scans it broke are not, and the reference scan is never blamed.
#include <gtest/gtest.h>

#include "registration/placed_free_space.h"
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

// The blame on measured pairs: a scan failing with the reference takes the blame of its pairs; any other failing
// pair is laid on both its scans (a group of scans laid wrong together agrees with itself, so the pair cannot
// tell which side is right); the reference is never blamed.
TEST(BlameFailingPairs, AScanFailingWithTheReferenceTakesItsPairsOtherwiseBothAreBlamed)
{
    const auto pair = [](int a, int b, bool fails) {
        PlacedPairShares p;
        p.a = a, p.b = b, p.inA = fails ? 0.2 : 0.01, p.inB = 0, p.fails = fails;
        return p;
    };
    struct Case {
        const char* what;
        std::size_t scans;
        std::vector<PlacedPairShares> pairs;
        std::vector<std::uint8_t> blamed;
    };
    const std::vector<Case> cases = {
        {"nothing fails", 3, {pair(0, 1, false), pair(0, 2, false), pair(1, 2, false)}, {0, 0, 0}},
        {"one scan fails with the reference", 3, {pair(0, 1, false), pair(0, 2, true), pair(1, 2, false)}, {0, 0, 1}},
        {"and with another scan", 3, {pair(0, 1, false), pair(0, 2, true), pair(1, 2, true)}, {0, 0, 1}},
        // Scans 2 and 3 agree with each other and with the reference and fail with 1, as a wrong pair of rooms
        // does with the true one: all three are blamed.
        {"two groups", 4, {pair(0, 1, false), pair(0, 2, false), pair(0, 3, false), pair(1, 2, true), pair(1, 3, true),
                            pair(2, 3, false)},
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
    const auto pair = [](int a, int b, bool fails) {
        PlacedPairShares p;
        p.a = a, p.b = b, p.inA = fails ? 0.2 : 0.01, p.inB = 0, p.fails = fails;
        return p;
    };
    struct Case {
        const char* what;
        SolveEdges edges;
        std::vector<PlacedPairShares> pairs;
        std::vector<std::int32_t> sameGroupAs0;  // 1: in the reference's group
        std::vector<std::uint8_t> blamed;
    };
    const std::vector<Case> cases = {
        // 2 and 3 slid together on the wrong pair 1-2: 1 is broken by them, not to blame.
        {"a block slid on a wrong pair", {{0, 1}, {1, 2}, {2, 3}}, {pair(1, 2, true), pair(1, 3, true), pair(0, 3, false)},
         {1, 1, 0, 0}, {0, 0, 1, 1}},
        {"a failing pair the other pairs still join", {{0, 1}, {1, 2}, {0, 2}}, {pair(1, 2, true)}, {1, 1, 1, 0},
         {0, 1, 1, 0}},
        {"two groups away from the reference", {{0, 1}, {2, 3}}, {pair(2, 3, false), pair(1, 2, false), pair(3, 1, false),
                                                                 pair(2, 4, true)},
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

}  // namespace
}  // namespace zelt
