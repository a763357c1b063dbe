// The centre-line network: chains, their free ends and junctions, and the stations along them.
#include "analysis/roads/road_network.h"

#include <gtest/gtest.h>

namespace zelt::roads {
namespace {

// Segments go through buildCentreNetwork once per case, and everything it hands back is kept
// together, so a test can check the stations and counts of a network that was built or the error
// of one that was refused.
struct Built {
    bool ok;
    std::string error;
    CentreNetwork net;
    Result result;
};
// Asserts nothing itself, so refused input can be tested too; callers check ok before relying on
// the rest.
Built build(const std::vector<Segment>& segments)
{
    Built b;
    b.ok = buildCentreNetwork(segments, Params{}, b.net, b.result, b.error);
    return b;
}

TEST(RoadNetwork, StationsAlongAChain)
{
    const Built ten = build({{0, 0, 0, 10, 0, 0}});
    ASSERT_TRUE(ten.ok) << ten.error;
    ASSERT_EQ(ten.net.stations.size(), 1u);
    // Stations sit at the middle of 1 m steps: 0.5, 1.5 up to 9.5, so index 3 is at 3.5.
    ASSERT_EQ(ten.net.stations[0].size(), 10u);
    EXPECT_DOUBLE_EQ(ten.net.stations[0].front().s, 0.5);
    EXPECT_DOUBLE_EQ(ten.net.stations[0].back().s, 9.5);
    EXPECT_DOUBLE_EQ(ten.net.stations[0][3].x, 3.5);
    EXPECT_DOUBLE_EQ(ten.net.stations[0][3].dx, 1);
    EXPECT_EQ(ten.result.roads, 1u);
    EXPECT_EQ(ten.result.openEnds, 2u);
    EXPECT_EQ(ten.result.junctions, 0u);
    EXPECT_EQ(build({{0, 0, 0, 2, 0, 0}}).net.stations.at(0).size(), 2u) << "exactly 2 m is kept";
    const Built short_ = build({{0, 0, 0, 1.99, 0, 0}});
    EXPECT_FALSE(short_.ok);
    EXPECT_EQ(short_.error, "the centre lines are too short");
    // A zero-length segment yields no chain at all, hence a different error from a chain under 2
    // m.
    const Built none = build({{1, 1, 0, 1, 1, 0}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "no centre lines");
}

TEST(RoadNetwork, JunctionsAndFreeEnds)
{
    struct Case {
        const char* why;
        std::vector<Segment> segments;
        std::uint64_t roads, junctions, openEnds;
    };
    // Joining reaches past 0.8 m but not to 1.2 m. Two lines have four ends; the one that joins is
    // no longer open, which leaves 3. In the last case the 1 m chain is too short to count as a
    // road and its outer end is not counted as open, yet it keeps the other two from merging into
    // one road.
    const std::vector<Case> cases = {
        {"a line ending 0.8 m from the middle of another joins it", {{0, 0, 0, 20, 0, 0}, {10, 0.8, 0, 10, 10, 0}}, 2, 1, 3},
        {"at 1.2 m it is free", {{0, 0, 0, 20, 0, 0}, {10, 1.2, 0, 10, 10, 0}}, 2, 0, 4},
        {"four ways at a shared point",
         {{0, 0, 0, 10, 0, 0}, {0, 0, 0, -10, 0, 0}, {0, 0, 0, 0, 10, 0}, {0, 0, 0, 0, -10, 0}}, 4, 1, 4},
        {"a ring", {{0, 0, 0, 10, 0, 0}, {10, 0, 0, 10, 10, 0}, {10, 10, 0, 0, 10, 0}, {0, 10, 0, 0, 0, 0}}, 1, 0, 0},
        {"a short third chain still makes the meeting a junction",
         {{0, 0, 0, 10, 0, 0}, {0, 0, 0, -10, 0, 0}, {0, 0, 0, 0, 1, 0}}, 2, 1, 2},
    };
    for (const Case& c : cases) {
        const Built b = build(c.segments);
        // Stops at the first case that fails to build, as its counts would mean nothing.
        ASSERT_TRUE(b.ok) << c.why << ": " << b.error;
        EXPECT_EQ(b.result.roads, c.roads) << c.why;
        EXPECT_EQ(b.result.junctions, c.junctions) << c.why;
        EXPECT_EQ(b.result.openEnds, c.openEnds) << c.why;
    }
}

}  // namespace
}  // namespace zelt::roads
