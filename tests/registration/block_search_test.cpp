// The block search on generated scans: refusals, given pairs, and the default scan job placed without any
// starting pose.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "registration/block_search.h"
#include "scan_job_pairs.h"
#include "synthetic_rooms.h"
#include "registration/icp_step.h"

namespace zelt {
namespace {

TEST(BlockSearch, RefusesTooFewCloudsOrCloudsWithoutWalls)
{
    const std::vector<float> room = test::room(1);
    const std::vector<float> floorOnly = test::sampleBoxes({{{-5, -5, 0}, {5, 5, 3}, 0x10}}, 0.1, 3);
    std::vector<SearchScan> scans(1);
    scans[0].points = &room;
    SearchParams p;
    BlockSearchReport report;
    std::vector<PairEdge> edges(3);
    EXPECT_FALSE(blockSearch(scans, p, nullptr, nullptr, &edges, &report));
    EXPECT_EQ(report.error, "fewer than two clouds");
    EXPECT_EQ(edges.size(), 3u);  // untouched
    scans.resize(2);
    scans[1].points = &floorOnly;
    EXPECT_FALSE(blockSearch(scans, p, nullptr, nullptr, &edges, &report));
    EXPECT_EQ(report.error, "fewer than two clouds with walls in their map");
    EXPECT_EQ(report.scansWithWalls, 1);
    std::atomic<std::uint8_t> cancel{1};
    scans[1].points = &room;
    EXPECT_FALSE(blockSearch(scans, p, &cancel, nullptr, &edges, &report));
    EXPECT_EQ(report.error, "cancelled");

    scans.push_back(scans[0]);
    scans[2].points = &floorOnly;
    p.givenPairs = {{0, 2}, {2, 1}};
    p.onlyGivenPairs = true;
    std::atomic<float> progress{0};
    EXPECT_TRUE(blockSearch(scans, p, nullptr, &progress, &edges, &report)) << report.error;
    EXPECT_TRUE(edges.empty());
    EXPECT_EQ(report.candidatePairs, 0u);
    EXPECT_EQ(progress.load(), 1.0f);
}

// One room scanned three times from different stations, each scan in its own frame: the pairs are verified on
// several threads, the block grows from scan 0, and every pose agrees with the block.
TEST(BlockSearch, GrowsTheBlockOverThreeScansOfARoom)
{
    const Pose4 truth1 = test::yawAndShift(40, 1, 0.5), truth2 = test::yawAndShift(-70, -1.5, 0.8);
    const std::vector<float> a = test::room(1), b = test::moved(test::room(2), poseInverse(truth1)),
                             c = test::moved(test::room(3), poseInverse(truth2));
    std::vector<SearchScan> scans(3);
    scans[0].points = &a;
    scans[1].points = &b;
    scans[2].points = &c;
    SearchParams p;
    p.threads = 3;
    p.blockMode = true;
    p.anchorScan = 0;
    p.stationClearance = 0;  // the map centres stand in for the stations: they coincide in one room
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    std::vector<std::string> log;
    ASSERT_TRUE(blockSearch(scans, p, nullptr, nullptr, &edges, &report, [&](const std::string& line) { log.push_back(line); }))
        << report.error;
    EXPECT_EQ(report.anchor, 0);
    // Each round logs its references, then its verified starts.
    ASSERT_EQ(log.size(), 2 * report.rounds);
    std::uint32_t built = 0;
    for (std::uint32_t r = 0; r < report.rounds; ++r) {
        const std::string head = "block round " + std::to_string(r + 1) + ": ";
        unsigned count = 0;
        EXPECT_EQ(std::sscanf(log[2 * r].c_str(), (head + "%u references built").c_str(), &count), 1) << log[2 * r];
        built += count;
        EXPECT_EQ(log[2 * r + 1], head + "verified");
    }
    EXPECT_EQ(built, report.referencesBuilt);
    EXPECT_EQ(report.placed, 2u);
    EXPECT_EQ(report.unplaced, 0u);
    EXPECT_GE(report.rounds, 1u);
    EXPECT_GT(report.blockSeconds, 0.0);
    EXPECT_GT(report.startsVerified, 0u);
    EXPECT_EQ(report.startRows.size(), report.startsVerified);
    ASSERT_EQ(report.placementOrder.size(), 2u);
    for (const StartRow& row : report.startRows) {
        if (!row.placed) continue;
        const Pose4& truth = row.scan == 1 ? truth1 : truth2;
        EXPECT_LT(poseAngle(poseMultiply(poseInverse(truth), row.refinedPose)) * 180 / test::kPi, 0.05) << row.scan;
        EXPECT_NEAR(row.refinedPose[12], truth[12], 0.005) << row.scan;
    }
    for (const PairEdge& e : edges) EXPECT_TRUE(!e.accepted || e.agreesWithBlock) << e.a << " " << e.b;
}

TEST(BlockSearch, OnlyPairsWithAScanToPlaceAreFormedWithItMoving)
{
    const std::vector<float> a = test::room(1), b = test::moved(test::room(2), poseInverse(test::yawAndShift(40, 1, 0.5))),
                             c = test::moved(test::room(3), poseInverse(test::yawAndShift(-70, -1.5, 0.8)));
    std::vector<SearchScan> scans(3);
    scans[0].points = &a;
    scans[1].points = &c;
    scans[2].points = &b;
    SearchParams p;
    p.scansToPlace = {1, 7};  // 7 lists nothing
    p.stationClearance = 0;
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    ASSERT_TRUE(blockSearch(scans, p, nullptr, nullptr, &edges, &report)) << report.error;
    EXPECT_EQ(report.candidatePairs, 2u);
    ASSERT_EQ(edges.size(), 2u);
    for (const PairEdge& e : edges) {
        EXPECT_EQ(e.b, 1);
        EXPECT_NE(e.a, 1);
    }
}

// Five stations of the generated house, each in its own scanner frame, placed without starting poses. The
// house's rooms are identical boxes: a station of one room fits another room as well as its own, so a pair of
// stations in different rooms can be accepted at a pose of the wrong room (no gate of the pair verification
// tells them apart). What holds: the search runs to its end with its figures filled, every accepted edge passed
// the RMSE gate, and the pair of stations sharing room 1 is accepted at its true pose or at the room's half turn.
TEST(BlockSearchScanJob, PlacesTheStationsWithoutStartingPoses)
{
    const test::ScanJobData& job = test::scanJob();
    ASSERT_TRUE(job.ok);
    std::vector<SearchScan> scans;
    const std::size_t count = std::min<std::size_t>(5, job.stations.size());
    for (std::size_t i = 0; i < count; ++i) {
        SearchScan s;
        s.points = &job.stations[i].xyz;
        s.station = {0, 0, 0};
        scans.push_back(s);
    }
    SearchParams p;
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    std::atomic<float> progress{0};
    ASSERT_TRUE(blockSearch(scans, p, nullptr, &progress, &edges, &report)) << report.error;
    EXPECT_GT(report.mapSeconds, 0.0);
    EXPECT_GT(report.matchSeconds, 0.0);
    EXPECT_GT(report.prepareSeconds, 0.0);
    EXPECT_GT(report.verifySeconds, 0.0);
    EXPECT_EQ(report.edges, edges.size());
    EXPECT_GT(report.icpRuns, 0u);
    EXPECT_EQ(progress.load(), 1.0f);
    std::uint32_t accepted = 0, correct = 0;
    for (const PairEdge& e : edges) {
        if (!e.accepted) continue;
        ++accepted;
        EXPECT_LE(e.result.rmse, p.maxRmse);
        const auto& sa = job.stations[std::size_t(e.a)];
        const auto& sb = job.stations[std::size_t(e.b)];
        const RigidPose truth = composePoses(invertPose(sa.worldFromLocal), sb.worldFromLocal);  // b -> a
        RigidPose found;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) found.r[r * 3 + c] = e.pose[c * 4 + r];
            found.t[r] = e.pose[12 + r];
        }
        const auto [deg, metres] = test::poseError(found, truth);
        correct += deg < 0.2 && metres < 0.02;
        std::printf("  %s <- %s: %.3f deg, %.3f m from the truth, rmse %.4f\n", sa.name.c_str(), sb.name.c_str(), deg,
                    metres, e.result.rmse);
        if (sa.room == sb.room) {
            EXPECT_TRUE((deg < 0.2 && metres < 0.02) || std::fabs(deg - 180) < 0.5) << deg;
        }
    }
    std::printf("  %u of %zu edges accepted, %u at the true pose\n", accepted, edges.size(), correct);
    EXPECT_GE(accepted, 3u);
    EXPECT_EQ(accepted, report.acceptedEdges);
}

// Four rooms and the doorway between two of them with the free-space gate M at 1 % / 1.2 %: what each scanner saw
// through the doors and windows refuses the room swaps, and every edge left is the truth (the whole house, with
// the growing block, is the slow test's).
TEST(BlockSearchScanJob, ATightFreeSpaceGateLeavesOnlyTrueEdges)
{
    const test::ScanJobData& job = test::scanJob();
    ASSERT_TRUE(job.ok);
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < job.stations.size(); ++i)
        if (job.stations[i].name == "room_1_1" || job.stations[i].name == "room_2_1" || job.stations[i].name == "room_1_2" ||
            job.stations[i].name == "room_2_2" || job.stations[i].name == "door_2-5")
            picked.push_back(i);
    ASSERT_EQ(picked.size(), 5u);
    std::vector<SearchScan> scans(picked.size());
    for (std::size_t k = 0; k < picked.size(); ++k) {
        scans[k].points = &job.stations[picked[k]].xyz;
        scans[k].station = {0, 0, 0};
    }
    SearchParams p;
    p.gateMLower = 0.01;
    p.gateMUpper = 0.012;
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    ASSERT_TRUE(blockSearch(scans, p, nullptr, nullptr, &edges, &report)) << report.error;
    std::uint32_t accepted = 0;
    for (const PairEdge& e : edges) {
        if (!e.accepted) continue;
        ++accepted;
        const auto& sa = job.stations[picked[std::size_t(e.a)]];
        const auto& sb = job.stations[picked[std::size_t(e.b)]];
        RigidPose found;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) found.r[r * 3 + c] = e.pose[c * 4 + r];
            found.t[r] = e.pose[12 + r];
        }
        const auto [deg, metres] = test::poseError(found, composePoses(invertPose(sa.worldFromLocal), sb.worldFromLocal));
        std::printf("  %s <- %s: %.3f deg, %.3f m from the truth\n", sa.name.c_str(), sb.name.c_str(), deg, metres);
        EXPECT_LT(deg, 0.2) << sa.name << " <- " << sb.name;
        EXPECT_LT(metres, 0.02) << sa.name << " <- " << sb.name;
    }
    EXPECT_GE(accepted, 2u);
    EXPECT_GT(report.freeSpaceRefusals, 0u);
}

}  // namespace
}  // namespace zelt
