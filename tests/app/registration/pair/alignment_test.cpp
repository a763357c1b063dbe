// The alignment queue in an App without a window: refusals one a frame (locked, closed, a job that does not
// start), a fine alignment that lands with its bundle in one undo step and links the clouds, the progress line
// counting the requests, the parameters of a fine request, the scanners of its clouds without records read on
// its job, Revert putting the poses back and removing the link, and the result window's sentences.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/registration/part.h"
#include "scene/vr_shared.h"
#include "app/project/flow.h"
#include "app/registration/rooms.h"
#include "app/registration/station_estimate.h"
#include "registration/scanner_from_pattern.h"
#include "cloud/cloud_bake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace zelt {
namespace {

struct Alignment : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    // Frames of the machinery's queue step until every request has its result.
    void runQueue()
    {
        while ((reg().alignMoving != 0 || !reg().alignQueue.empty())) {
            reg().alignmentQueuePump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reg().alignmentQueuePump();
        ASSERT_EQ(reg().alignMoving, 0u);
    }
    double offTruth(int i, std::uint32_t seed)
    {
        const OctPoint& p = slot(i).octree->points[0];
        const std::vector<float> xyz = test::room(seed);
        return std::hypot(p.x - xyz[0], p.y - xyz[1], p.z - xyz[2]);
    }
};

TEST_F(Alignment, RefusedRequestsComeOneAFrameAndThenTheWindowOpens)
{
    for (int i = 0; i < 4; ++i) list->addLoadedCloud(test::tinyCloud(), "/job/c" + std::to_string(i) + ".las");
    for (int i = 1; i < 4; ++i) reg().queueAlignment(i, 0, 0);  // clouds open locked
    for (int frame = 1; frame <= 3; ++frame) {
        reg().alignmentQueuePump();
        ASSERT_EQ(reg().alignResults.size(), std::size_t(frame));
        EXPECT_EQ(reg().alignResults.back().result.error, "locked -- unlock it first");
        EXPECT_EQ(reg().alignResultsReady, frame == 3);
    }
    reg().keepAlignments();
    reg().alignResultsReady = false;
    slot(1).locked = false;
    reg().alignQueue.push_back({999, slot(0).id, 0});
    reg().alignStartFails = true;
    reg().queueAlignment(1, 0, 1);
    runQueue();
    ASSERT_EQ(reg().alignResults.size(), 2u);
    EXPECT_EQ(reg().alignResults[0].result.error, "cloud no longer open");
    EXPECT_EQ(reg().alignResults[1].result.error, "could not start");
    EXPECT_FALSE(reg().alignResults[1].applied);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose));
}

TEST_F(Alignment, AFineRequestRunsOnHalfAMetreAndFiveDegreesWhateverTheSettingsSay)
{
    list->addLoadedCloud(test::tinyCloud(), "/job/a.las");
    list->addLoadedCloud(test::tinyCloud(), "/job/b.las");
    reg().settings.captureRange = 3;
    reg().settings.yawSearch = 45;
    AlignEstimates estimates;
    const RegParams fine = reg().alignmentParams({slot(1).id, slot(0).id, 0}, 0, 1, estimates);
    EXPECT_EQ(fine.icpGate, 0.5);
    EXPECT_EQ(fine.yawSearchDeg, 5);
    EXPECT_TRUE(fine.useIcp);
    EXPECT_FALSE(fine.globalSearch);
    EXPECT_FALSE(fine.doCoarse);
    EXPECT_EQ(fine.fineOnlyDistance, 1);
    const RegParams coarse = reg().alignmentParams({slot(1).id, slot(0).id, 1}, 0, 1, estimates);
    EXPECT_EQ(coarse.icpGate, 3);
    EXPECT_EQ(coarse.yawSearchDeg, 45);
    EXPECT_TRUE(coarse.globalSearch);
    EXPECT_EQ(coarse.fineOnlyDistance, 0);
}

TEST_F(Alignment, AFineAlignmentCarriesItsBundleLinksTheCloudsAndOneUndoOrRevertPutsThemBack)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 1.5, 0.12, -0.08), "/job/b.las");
    list->addLoadedCloud(test::roomCloud(3, 1.5, 0.12, -0.08), "/job/c.las");  // b's companion, as far off
    list->addLoadedCloud(test::roomCloud(4, 1.5, 0.12, -0.08), "/job/d.las");
    for (CloudSlot& s : list->clouds) s.locked = false;
    list->cloudLinks = {{slot(1).id, slot(2).id}};
    slot(1).bundleLinked = slot(2).bundleLinked = true;
    reg().queueAlignment(1, 0, 0);
    reg().queueAlignment(3, 0, 0);
    reg().alignmentQueuePump();
    ASSERT_NE(reg().alignMoving, 0u);
    std::vector<JobProgressEntry> entries;
    reg().listProgress(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].title, "Fine align");
    EXPECT_EQ(entries[0].detail, "b.las onto a.las  (1 of 2)");
    // The first lands; the second runs and counts 2 of 2.
    while (reg().alignResults.empty()) {
        reg().alignmentQueuePump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reg().alignmentQueuePump();
    entries.clear();
    reg().listProgress(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].detail, "d.las onto a.las  (2 of 2)");
    EXPECT_GE(entries[0].fraction, 0.5f);
    runQueue();
    ASSERT_EQ(reg().alignResults.size(), 2u);
    EXPECT_TRUE(reg().alignResultsReady);
    const AlignResult& r = reg().alignResults[0];
    ASSERT_TRUE(r.applied) << r.result.error;
    EXPECT_LT(offTruth(1, 2), 0.01);
    EXPECT_LT(offTruth(2, 3), 0.01) << "the companion came along";
    ASSERT_EQ(r.carried.size(), 1u);
    EXPECT_GT(r.moved, 0.05);
    EXPECT_EQ(reg().alignPosesBefore.size(), 3u);
    // The link: a -> b, at the new relative pose.
    const auto link = std::find_if(list->cloudLinks.begin(), list->cloudLinks.end(),
                                   [&](const CloudLink& l) { return l.cloudA == slot(0).id && l.cloudB == slot(1).id; });
    ASSERT_NE(link, list->cloudLinks.end());
    EXPECT_NEAR(link->quality1, r.result.rmse_m, 1e-12);

    // One undo takes the second alignment back; a second the first, with its companion.
    ASSERT_TRUE(app->commands.undoRedo(true));
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: 2 clouds taken back as one step");
    EXPECT_GT(offTruth(1, 2), 0.1);
    EXPECT_GT(offTruth(2, 3), 0.1);
    ASSERT_TRUE(app->commands.undoRedo(false));
    ASSERT_TRUE(app->commands.undoRedo(false));
    EXPECT_LT(offTruth(1, 2), 0.01);

    // Revert: every moved cloud back, the links of the alignments gone, the companion's own link kept.
    reg().revertAlignments();
    EXPECT_EQ(app->shared.statusText(), "Alignment reverted.");
    EXPECT_GT(offTruth(1, 2), 0.1);
    EXPECT_GT(offTruth(2, 3), 0.1);
    EXPECT_GT(offTruth(3, 4), 0.1);
    ASSERT_EQ(list->cloudLinks.size(), 1u);
    EXPECT_EQ(list->cloudLinks[0].cloudA, slot(1).id);
    EXPECT_TRUE(reg().alignResults.empty());
    EXPECT_TRUE(reg().alignPosesBefore.empty());
}

TEST_F(Alignment, ACloudMovedWhileItsAlignmentRanIsNotCarriedOffByTheResult)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 1.5, 0.12, -0.08), "/job/b.las");
    for (CloudSlot& s : list->clouds) s.locked = false;
    reg().queueAlignment(1, 0, 0);
    reg().alignmentQueuePump();
    ASSERT_EQ(reg().alignMoving, slot(1).id);
    // The user moves the cloud (a Transform edit) while the job reads the pose it had.
    PoseMatrix moved = kIdentityPose;
    moved[12] = 0.4;
    ASSERT_TRUE(slot(1).setPoseMatrix(moved));
    list->applyCloudTransform(1, false);
    runQueue();
    ASSERT_EQ(reg().alignResults.size(), 1u);
    const AlignResult& r = reg().alignResults[0];
    EXPECT_FALSE(r.applied);
    EXPECT_EQ(r.result.error, "b.las moved while it ran -- align again");
    EXPECT_EQ(slot(1).pose, moved) << "the pose the user gave it stays";
    EXPECT_TRUE(list->cloudLinks.empty());
    // Left alone, the next alignment lands.
    reg().keepAlignments();
    reg().queueAlignment(1, 0, 0);
    runQueue();
    ASSERT_EQ(reg().alignResults.size(), 1u);
    EXPECT_TRUE(reg().alignResults[0].applied) << reg().alignResults[0].result.error;
}

TEST_F(Alignment, AFineRequestTurnsTheNormalsTowardTheEstimatedStationOfACloudWithoutARecord)
{
    // Two scans of the 10 x 7 x 3 m room without station records: each viewpoint is the pair finder's estimate, on
    // the floor inside the room, made by the job from the samples the request took; a coarse request leaves them
    // to the search.
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 1.5, 0.12, -0.08), "/job/b.las");
    AlignEstimates estimates;
    RegParams fine = reg().alignmentParams({slot(1).id, slot(0).id, 0}, 0, 1, estimates);
    EXPECT_FALSE(fine.hasReferenceViewpoint || fine.hasMovingViewpoint) << "left to the job";
    estimateViewpoints(estimates, scannerFromPointPattern, fine);
    ASSERT_FALSE(fine.hasReferenceStation);
    ASSERT_FALSE(fine.hasMovingStation);
    ASSERT_TRUE(fine.hasReferenceViewpoint);
    ASSERT_TRUE(fine.hasMovingViewpoint);
    for (const auto& v : {fine.referenceViewpoint, fine.movingViewpoint}) {
        EXPECT_GT(v[0], -5.0);
        EXPECT_LT(v[0], 5.0);
        EXPECT_GT(v[1], -3.0);
        EXPECT_LT(v[1], 4.0);
        EXPECT_GT(v[2], -0.5);
        EXPECT_LT(v[2], 3.0);
    }
    AlignEstimates none;
    RegParams coarse = reg().alignmentParams({slot(1).id, slot(0).id, 1}, 0, 1, none);
    estimateViewpoints(none, scannerFromPointPattern, coarse);
    EXPECT_FALSE(coarse.hasReferenceViewpoint);
    EXPECT_FALSE(coarse.hasMovingViewpoint);
}

// A fine request's clouds without station records: their scanners are read from their point patterns by the
// request's job, never on the frames' thread, and the alignment lands to the last bit as one whose viewpoints were
// estimated beforehand on the calling thread in one go. Cancelled while it reads them, or with a read that fails,
// the request ends without moving anything and says why.
TEST_F(Alignment, AFineRequestReadsTheScannersOnItsJobAsInOneGoAndACancelOrAFailureMovesNothing)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 1.5, 0.12, -0.08), "/job/b.las");
    for (CloudSlot& s : list->clouds) s.locked = false;
    const PoseMatrix start = slot(1).pose;
    // The one-go result: each viewpoint the pair finder's floor station of the cloud alone raised by the pattern
    // read, on this thread, then the same job's registration.
    AlignEstimates unused;
    RegParams oneGo = reg().alignmentParams({slot(1).id, slot(0).id, 0}, 0, 1, unused);
    for (const int c : {0, 1}) {
        std::vector<StationEstimate> station;
        pairCandidates(reg().settings, {sampleCloud(*app, c, kPairFinderSample)}, {-1}, &station);
        scannersFromPointPatterns(*app, {c}, station);
        (c == 0 ? oneGo.referenceViewpoint : oneGo.movingViewpoint) = station[0];
    }
    oneGo.hasReferenceViewpoint = oneGo.hasMovingViewpoint = true;
    RegJob job;
    ASSERT_TRUE(job.start(*slot(0).octree, *slot(1).octree, oneGo));
    while (!job.hasResult()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const PairResult expected = job.takeResult();
    ASSERT_TRUE(expected.ok) << expected.error;

    enum class Ends { landed, cancelled, theReadFails };
    const std::thread::id framesThread = std::this_thread::get_id();
    std::atomic<int> reads{0}, readsOnTheFramesThread{0};
    for (const Ends ends : {Ends::landed, Ends::cancelled, Ends::theReadFails}) {
        SCOPED_TRACE(int(ends));
        reads = 0;
        reg().readScannerFromPattern = [&, ends](const std::vector<float>& xyz, const StationEstimate& floor,
                                                 StationEstimate& out) {
            ++reads;
            if (std::this_thread::get_id() == framesThread) ++readsOnTheFramesThread;
            if (ends == Ends::theReadFails) throw std::runtime_error("no memory for the neighbour pairs");
            if (ends == Ends::cancelled) reg().alignJob.requestCancel();  // as the program's close asks it
            return scannerFromPointPattern(xyz, floor, out);
        };
        reg().keepAlignments();
        reg().queueAlignment(1, 0, 0);
        reg().alignmentQueuePump();
        ASSERT_EQ(reg().alignMoving, slot(1).id) << "the job runs";
        runQueue();
        EXPECT_EQ(readsOnTheFramesThread.load(), 0);
        ASSERT_EQ(reg().alignResults.size(), 1u);
        const AlignResult& r = reg().alignResults[0];
        if (ends != Ends::landed) {
            EXPECT_EQ(r.result.error, ends == Ends::cancelled
                                          ? "cancelled"
                                          : "reading the scanner positions from the scans' patterns failed (no memory "
                                            "for the neighbour pairs)");
            EXPECT_FALSE(r.applied);
            EXPECT_EQ(slot(1).pose, start);
            EXPECT_TRUE(list->cloudLinks.empty());
            continue;
        }
        EXPECT_EQ(reads.load(), 2);
        ASSERT_TRUE(r.applied) << r.result.error;
        // To the last bit.
        EXPECT_EQ(r.result.pose.r, expected.pose.r);
        EXPECT_EQ(r.result.pose.t, expected.pose.t);
        EXPECT_EQ(r.result.rmse_m, expected.rmse_m);
        reg().revertAlignments();
        list->cloudLinks.clear();
        ASSERT_EQ(slot(1).pose, start);
    }
    reg().readScannerFromPattern = scannerFromPointPattern;
}

TEST(AlignmentWindow, TheSummarySentencesCountTransformsAndMembers)
{
    EXPECT_EQ(alignmentSummary(2, "a.las"), "2 transforms applied. The aligned clouds are now a bundle with 'a.las' (Layers panel);");
    EXPECT_EQ(alignmentSummary(1, "a.las"), "1 transform applied. The aligned clouds are now a bundle with 'a.las' (Layers panel);");
    EXPECT_EQ(alignmentMembersText(0, 0), "");
    EXPECT_EQ(alignmentMembersText(1, 0), "1 bundle member carried along by the same step.");
    EXPECT_EQ(alignmentMembersText(2, 1),
              "2 bundle members carried along by the same step; 1 locked member left where it was.");
    EXPECT_EQ(alignmentMembersText(0, 3), "0 bundle members carried along by the same step; 3 locked members left where they were.");
}

}  // namespace
}  // namespace zelt
