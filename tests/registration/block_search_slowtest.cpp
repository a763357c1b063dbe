// The global search over every station of the generated house, each in its own scanner frame, without starting
// poses: the pair verdicts, then the growing block placing every station from its anchor.
#include <gtest/gtest.h>

#include <cstdio>

#include "registration/block_search.h"
#include "scan_job_pairs.h"

namespace zelt {
namespace {

RigidPose rigidOf(const Pose4& m)
{
    RigidPose f;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) f.r[r * 3 + c] = m[c * 4 + r];
        f.t[r] = m[12 + r];
    }
    return f;
}

// The house's rooms are identical boxes with their stations at the same spot: a pose that lays one room onto
// another fits its walls as well as the truth and passes the pair gates at their defaults. What tells them apart
// is what each scanner saw through the doors and windows: the true poses break at most 0.6 % of either scanner's
// free space, the room swaps 2 % or more. So the search runs with the free-space gate M at 1 % / 1.2 %, and the
// block grows from the accepted solutions only (refused hypotheses come back as starts otherwise, and the start
// check has no free-space test).
TEST(BlockSearchScanJob, EveryStationIsPlacedAndNoFalseEdgeAccepted)
{
    const test::ScanJobData& job = test::scanJob();
    ASSERT_TRUE(job.ok);
    std::vector<SearchScan> scans(job.stations.size());
    for (std::size_t i = 0; i < scans.size(); ++i) {
        scans[i].points = &job.stations[i].xyz;
        scans[i].station = {0, 0, 0};
    }
    SearchParams p;
    p.gateMLower = 0.01;
    p.gateMUpper = 0.012;
    p.blockMode = true;
    p.startKinds = 1;
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    std::atomic<float> progress{0};
    ASSERT_TRUE(blockSearch(scans, p, nullptr, &progress, &edges, &report)) << report.error;
    std::printf("  %zu stations: map %.1f s, match %.1f s, prepare %.1f s, verify %.1f s (block %.1f s), %u ICP runs\n",
                scans.size(), report.mapSeconds, report.matchSeconds, report.prepareSeconds, report.verifySeconds,
                report.blockSeconds, report.icpRuns);

    std::uint32_t accepted = 0;
    for (const PairEdge& e : edges) {
        if (!e.accepted) continue;
        ++accepted;
        const auto& sa = job.stations[std::size_t(e.a)];
        const auto& sb = job.stations[std::size_t(e.b)];
        const auto [deg, metres] = test::poseError(rigidOf(e.pose), composePoses(invertPose(sa.worldFromLocal), sb.worldFromLocal));
        EXPECT_LT(deg, 0.2) << sa.name << " <- " << sb.name;
        EXPECT_LT(metres, 0.02) << sa.name << " <- " << sb.name;
        EXPECT_TRUE(e.agreesWithBlock) << sa.name << " <- " << sb.name;
    }
    std::printf("  %u of %zu edges accepted\n", accepted, edges.size());
    EXPECT_EQ(accepted, report.acceptedEdges);
    EXPECT_GE(accepted, scans.size() - 1);

    // Every station placed, each where the truth puts it relative to the anchor within the agreement tolerances
    // (the starts are refined against merged references whose normals face no scanner: a door station, which
    // sees both faces of a wall, can slide by a few tenths of a degree or metre there; the edges stay exact).
    ASSERT_GE(report.anchor, 0);
    EXPECT_EQ(report.placed, scans.size() - 1);
    EXPECT_EQ(report.unplaced, 0u);
    EXPECT_EQ(report.placementOrder.size(), scans.size() - 1);
    const RigidPose anchor = job.stations[std::size_t(report.anchor)].worldFromLocal;
    for (const StartRow& row : report.startRows) {
        if (!row.placed) continue;
        const test::ScanStation& s = job.stations[std::size_t(row.scan)];
        const auto [deg, metres] = test::poseError(rigidOf(row.refinedPose), composePoses(invertPose(anchor), s.worldFromLocal));
        std::printf("  placed %s from %s, round %d, %d members: %.3f deg, %.3f m from the truth, member rmse %.4f, rmse %.4f\n",
                    s.name.c_str(), job.stations[std::size_t(row.neighbour)].name.c_str(), row.round, row.memberCount,
                    deg, metres, row.memberRmse, row.rmse);
        EXPECT_LT(deg, p.agreeAngle) << s.name;
        EXPECT_LT(metres, p.agreeDistance) << s.name;
    }
    EXPECT_EQ(progress.load(), 1.0f);
}

}  // namespace
}  // namespace zelt
