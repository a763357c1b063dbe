// The global search over every station of a generated job, each in its own scanner frame, without starting
// poses: the pair verdicts, then the growing block placing every station from its anchor.
#include <gtest/gtest.h>

#include <algorithm>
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

// Runs the search over the job's stations, each in its own scanner frame, and checks every accepted edge against
// the truth (within 2 cm and 0.2 degrees, agreeing with the block where both its scans are placed) and every
// station's placement relative to the anchor (as close); every station is placed.
void expectStationsPlaced(const test::ScanJobData& job, const SearchParams& p)
{
    std::vector<SearchScan> scans(job.stations.size());
    for (std::size_t i = 0; i < scans.size(); ++i) {
        scans[i].points = &job.stations[i].xyz;
        scans[i].station = {0, 0, 0};
    }
    std::vector<PairEdge> edges;
    BlockSearchReport report;
    std::atomic<float> progress{0};
    ASSERT_TRUE(blockSearch(scans, p, nullptr, &progress, &edges, &report)) << report.error;
    std::printf("  %zu stations: map %.1f s, match %.1f s, prepare %.1f s, verify %.1f s (block %.1f s), %u ICP runs\n",
                scans.size(), report.mapSeconds, report.matchSeconds, report.prepareSeconds, report.verifySeconds,
                report.blockSeconds, report.icpRuns);

    std::vector<std::uint8_t> placed(scans.size(), 0);
    if (report.anchor >= 0) placed[std::size_t(report.anchor)] = 1;
    for (const std::int32_t s : report.placementOrder) placed[std::size_t(s)] = 1;
    std::uint32_t accepted = 0;
    double worstDeg = 0, worstMetres = 0;
    for (const PairEdge& e : edges) {
        if (!e.accepted) continue;
        ++accepted;
        const auto& sa = job.stations[std::size_t(e.a)];
        const auto& sb = job.stations[std::size_t(e.b)];
        const auto [deg, metres] = test::poseError(rigidOf(e.pose), composePoses(invertPose(sa.worldFromLocal), sb.worldFromLocal));
        worstDeg = std::max(worstDeg, deg);
        worstMetres = std::max(worstMetres, metres);
        EXPECT_LT(deg, 0.2) << sa.name << " <- " << sb.name;
        EXPECT_LT(metres, 0.02) << sa.name << " <- " << sb.name;
        if (placed[std::size_t(e.a)] && placed[std::size_t(e.b)]) {
            EXPECT_TRUE(e.agreesWithBlock) << sa.name << " <- " << sb.name;
        }
    }
    std::printf("  %u of %zu edges accepted, worst %.3f deg, %.4f m\n", accepted, edges.size(), worstDeg, worstMetres);
    EXPECT_EQ(accepted, report.acceptedEdges);
    EXPECT_GE(accepted, scans.size() - 1);

    // The stations placed, each where the truth puts it relative to the anchor, as close as the edges.
    ASSERT_GE(report.anchor, 0);
    EXPECT_EQ(report.unplaced, 0u);
    EXPECT_EQ(report.placed + report.unplaced, scans.size() - 1);
    EXPECT_EQ(report.placementOrder.size(), report.placed);
    const RigidPose anchor = job.stations[std::size_t(report.anchor)].worldFromLocal;
    for (const StartRow& row : report.startRows) {
        if (!row.placed) continue;
        const test::ScanStation& s = job.stations[std::size_t(row.scan)];
        const auto [deg, metres] = test::poseError(rigidOf(row.refinedPose), composePoses(invertPose(anchor), s.worldFromLocal));
        std::printf("  placed %s from %s, round %d, %d members: %.3f deg, %.3f m from the truth, member rmse %.4f, rmse %.4f\n",
                    s.name.c_str(), job.stations[std::size_t(row.neighbour)].name.c_str(), row.round, row.memberCount,
                    deg, metres, row.memberRmse, row.rmse);
        EXPECT_LT(deg, 0.2) << s.name;
        EXPECT_LT(metres, 0.02) << s.name;
    }
    EXPECT_EQ(progress.load(), 1.0f);
}

// The house's rooms are identical boxes with their stations at the same spot: a pose that lays one room onto
// another fits its walls as well as the truth and passes the pair gates at their defaults. What tells them apart
// is what each scanner saw through the doors and windows: the true poses break at most 0.6 % of either scanner's
// free space, the room swaps 2 % or more. So the search runs with the free-space gate M at 1 % / 1.2 %, and the
// block grows from the accepted solutions only (refused hypotheses come back as starts otherwise, and the start
// check has no free-space test).
SearchParams houseSearchParams()
{
    SearchParams p;
    p.gateMLower = 0.01;
    p.gateMUpper = 0.012;
    p.blockMode = true;
    p.startKinds = 1;
    return p;
}

TEST(BlockSearchScanJob, EveryStationIsPlacedAndNoFalseEdgeAccepted)
{
    const test::ScanJobData& job = test::scanJob();
    ASSERT_TRUE(job.ok);
    expectStationsPlaced(job, houseSearchParams());
}

// The generator's default job, the house and the 36 stations around it on the site, with the search's default
// gates and starts. Refused hypotheses come back as starts: from a station outside, a room laid outside the house
// fits its walls as well as the truth, and only the free space the placed scanners saw refuses it. From a doorway
// the rooms of the row behind it fit one room width off, onto stations placed in the same round, or through a
// placed scanner's free space several times what a rival placement breaks.
TEST(BlockSearchScanJob, TheSiteJobIsPlacedWithTheDefaultGatesAndNoFalseEdgeAccepted)
{
    const test::ScanJobData& job = test::siteScanJob();
    ASSERT_TRUE(job.ok);
    ASSERT_EQ(job.stations.size(), 48u);
    SearchParams p;
    p.blockMode = true;
    expectStationsPlaced(job, p);
}

// The same job with the house's search settings. Its scanners' range scales differ by up to 0.2 %: outside,
// where a pair fits surfaces 10 to 40 m away, no rigid pose lays two such scans onto each other within 2 cm of
// their true stations, so this job is scanned without the range scale error. A room whose first start comes from
// a station outside, which sees it through the windows alone, has that start refused; the doorway placed next to
// it later proposes the same pose, and that proposal is checked against the doorway and places the room.
TEST(BlockSearchScanJob, TheSiteJobWithOutsideStationsIsPlacedAndNoFalseEdgeAccepted)
{
    const test::ScanJobData& job = test::siteScanJob();
    ASSERT_TRUE(job.ok);
    ASSERT_EQ(job.stations.size(), 48u);
    expectStationsPlaced(job, houseSearchParams());
}

}  // namespace
}  // namespace zelt
