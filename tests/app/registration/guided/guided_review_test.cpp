// The guided review in an App without a window: links the user makes or breaks while a run shows its pairs
// (the connection of the two on show, a queue bundle split), a running alignment cancelled by the user's
// connection, the side-by-side placing and the horizontal points.
#include "app/registration/guided/guided_support.h"
#include "app/clouds/list.h"
#include "app/registration/guided/guided.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace zelt {
namespace {

using Review = test::GuidedFixture;

// The user's connection is made by adding a CloudLink straight to the list; guidedPump notices it
// by itself, so a single frame has to cancel the job, join its thread and put the linked pair on
// show.
TEST_F(Review, LinkingTheTwoOnShowCancelsTheAlignmentAndPutsTheConnectionOnShow)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2);
    add("c", 3);
    g().startGuided(0, 0);
    // The match table is empty, so the alignment begun by startGuided finds nothing. These frames
    // hand that answer to the flow and leave guidedJob free for the job made by hand below.
    pump();
    // A second alignment of the pair runs until it is told to stop.
    GuidedAlignJob& job = jobs().guidedJob;
    // Both flags are set before the thread exists, so the job counts as running from its first
    // moment.
    job.done = 0;
    job.running = 1;
    // Any origin other than -1 marks an answer as still awaited, which lets the check below show
    // that the cancel dropped it.
    jobs().pendingOrigin = kOriginRefine;
    // Assigning to a std::thread that is still joinable terminates the program, so the earlier job
    // must be over by now. The loop ends only through cancel: a pump that joined without setting
    // it would hang here.
    job.worker = std::thread([&job] {
        while (!job.cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job.running = 0;
        job.done = 1;
    });
    // The link is stored as b, a, the reverse of the order on show. The message still names a
    // first and userLinkA still holds the smaller id, so the order inside a link must not matter.
    list->cloudLinks.push_back(CloudLink{b, a});
    pump(1);
    EXPECT_FALSE(job.running.load());
    EXPECT_FALSE(job.worker.joinable());
    EXPECT_EQ(jobs().pendingOrigin, -1);
    EXPECT_EQ(s().message, "a.las and b.las are connected by you. Accept and next keeps it and moves on; Break the "
                           "connection in Layers to undo.");
    EXPECT_EQ(app->shared.statusText(), s().message);
    EXPECT_TRUE(s().poseShown);
    EXPECT_EQ(s().userLinkA, std::min(a, b));

    // Accept keeps the user's link; Undo takes it away again.
    g().guidedAccept(std::nullopt);
    // rfind with position 0 tests for a prefix, so whatever follows the names in the log entry is
    // left open.
    EXPECT_EQ(s().log.back().rfind("(connected by you) R1 b.las -> a.las", 0), 0u) << s().log.back();
    ASSERT_EQ(list->cloudLinks.size(), 1u);
    // The link came from the user and not from the accept, yet undoing the accept removes it too
    // and leaves two bundles of one cloud each.
    g().guidedUndoAccept();
    EXPECT_TRUE(list->cloudLinks.empty());
    EXPECT_EQ(setOf(s().bundleA), setOf({a}));
    EXPECT_EQ(setOf(s().bundleB), setOf({b}));
}

TEST_F(Review, BreakingALinkSplitsAQueueBundleAndThePartWithoutItsAnchorWaitsInLoose)
{
    // By scan time the order is c (1), d (2), a (3), b (4), e (5). The link joins a and b, so c
    // and d go on show and the queue holds {a, b} and {e}.
    const std::uint64_t a = add("a", 3), b = add("b", 4), c = add("c", 1), d = add("d", 2), e = add("e", 5);
    list->cloudLinks.push_back(CloudLink{a, b});
    g().startGuided(0, 0);
    EXPECT_EQ(setOf(s().bundleA), setOf({c}));
    EXPECT_EQ(setOf(s().bundleB), setOf({d}));
    ASSERT_EQ(s().queue.size(), 2u);
    list->cloudLinks.clear();
    pump(1);
    // The queue has two entries before and after the split, so its size alone proves nothing. What
    // counts is that a keeps the front place, e stays behind it and b has left for loose.
    ASSERT_EQ(s().queue.size(), 2u);
    EXPECT_EQ(setOf(s().queue[0]), setOf({a}));
    EXPECT_EQ(setOf(s().queue[1]), setOf({e}));
    ASSERT_EQ(s().loose.size(), 1u);
    EXPECT_EQ(setOf(s().loose[0]), setOf({b}));
    EXPECT_EQ(setOf(s().bundleA), setOf({c})) << "the pair on show stays";
}

TEST_F(Review, LinkingTheJetCloudToAThirdPutsThemOnShowAndTheHotBundleBackAtTheFront)
{
    // Times 1 to 4 put a and b on show with c and d queued. The link a-c takes c out of the queue,
    // and b goes to its front, ahead of d.
    const std::uint64_t a = add("a", 1), b = add("b", 2), c = add("c", 3);
    add("d", 4);
    g().startGuided(0, 0);
    pump();
    list->cloudLinks.push_back(CloudLink{a, c});
    pump(1);
    EXPECT_EQ(setOf(s().bundleA), setOf({a}));
    EXPECT_EQ(setOf(s().bundleB), setOf({c}));
    EXPECT_EQ(s().message, "a.las and c.las are connected by you. That is this step's pair: Accept and next keeps it; "
                           "b.las is back at the front of the queue.");
    ASSERT_FALSE(s().queue.empty());
    EXPECT_EQ(setOf(s().queue.front()), setOf({b}));
}

TEST_F(Review, SetBesidePutsTheSmallerBundleFiveMetresBeyondWithItsLowPointsLevel)
{
    // No run is started: setBeside works from the two bundles and pair clouds filled in here. Both
    // patches have 2000 points; b begins at x = 30 and lies 2 m higher.
    const std::uint64_t a = add("a", 1), b = add("b", 2, 30, 2);
    s().bundleA = g().makeBundle({a});
    s().bundleB = g().makeBundle({b});
    s().pairCloudA = a;
    s().pairCloudB = b;
    GuidedRegistrationPart::Extent ea, eb;
    // Measured before the move, which stays valid because A is the bundle that keeps its place.
    ASSERT_TRUE(g().bundleExtent(s().bundleA, ea));
    ASSERT_TRUE(g().setBeside());
    EXPECT_EQ(s().pairCloudB, b) << "equal bundles: A stays";
    ASSERT_TRUE(g().bundleExtent(s().bundleB, eb));
    // The gap runs from A's far edge to B's near edge. A's x goes from 0 to 49 x 0.2 = 9.8 m, so b
    // comes from 30 m to about 14.8 m. In y the middles are matched, and in z the 2 m of height
    // are taken out.
    EXPECT_NEAR(eb.x1, ea.x99 + 5, 1e-3);
    EXPECT_NEAR((eb.y1 + eb.y99) / 2, (ea.y1 + ea.y99) / 2, 1e-3);
    EXPECT_NEAR(eb.z5, ea.z5, 1e-3);

    // A bundle with fewer than ten points has no extent: nothing moves.
    list->addLoadedCloud(test::tinyCloud(), "/job/tiny.las");
    s().bundleB = g().makeBundle({list->clouds.back().id});
    s().pairCloudB = list->clouds.back().id;
    EXPECT_FALSE(g().setBeside());
}

TEST_F(Review, HidingTheHorizontalPointsCountsTheCloudsWithoutNormalsAndTheEndGivesEachItsOwnFilter)
{
    const std::uint64_t a = add("a", 1);
    add("b", 2);
    // Cloud a carries normals, all of them level: every point is horizontal.
    LoadedOctree& first = *list->clouds[std::size_t(list->loadedSlotForId(a))].octree;
    // One normal per point, in the order of the points. Cloud b is left without any and is the one
    // cloud the message counts; the 2000 hidden points of a print as 0.0 M.
    first.normals.assign(first.points.size(), OctNormal{0, 0, 127, 1});
    // The flag is only the wish; hideHorizontalPoints applies it to the clouds and returns the
    // status text.
    g().hideHorizontal = true;
    EXPECT_EQ(g().hideHorizontalPoints(),
              "Guided registration: horizontal points hidden (0.0 M); 1 cloud carry no normals and keep theirs");
    EXPECT_TRUE(first.hideFlat);
    EXPECT_EQ(first.flatHidden.size(), first.points.size());
    g().hideHorizontal = false;
    EXPECT_EQ(g().hideHorizontalPoints(), "Guided registration: horizontal points shown in every cloud");
    g().hideHorizontal = true;
    g().hideHorizontalPoints();
    // The restore is called with hideHorizontal still on, so the filter going off comes from the
    // cloud's own remembered setting and not from the switch.
    g().restoreHorizontalFilters();
    EXPECT_FALSE(first.hideFlat);
    EXPECT_TRUE(first.flatHidden.empty());
}

TEST_F(Review, PaintingTheResidualColoursThePairAndClearingGivesTheirColoursBack)
{
    const std::uint64_t a = add("a", 1), b = add("b", 2);
    matchAll({a, b});
    list->selectCloud(-1);
    g().startGuided(0, 0);
    pump();
    ResidualJob& job = app->registrationPart.residualJob;
    g().guidedPaintResidual(true);
    EXPECT_TRUE(s().residualPaint);
    const CloudSlot& first = list->clouds[std::size_t(list->loadedSlotForId(a))];
    // The style changes within the call, while the colours themselves arrive only when
    // pumpResidualColour lands the finished job.
    EXPECT_FALSE(first.style.intensityColor) << "the painted colours show";
    // Waits at most 3000 x 10 ms = 30 s for the worker.
    for (int i = 0; i < 3000 && job.running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    app->registrationPart.pumpResidualColour();
    EXPECT_TRUE(first.coloursReplaced);
    g().guidedPaintResidual(false);
    EXPECT_FALSE(s().residualPaint);
    EXPECT_FALSE(first.coloursReplaced);
    // The run is still on, so the look that returns is the review's intensity colouring, not the
    // one the cloud had before the run.
    EXPECT_TRUE(first.style.intensityColor);
}

TEST_F(Review, TheUsersConnectionStopsARealSearchOnTheUiThread)
{
    // Without the test worker the alignment is really computed on its own thread. It has to be
    // cleared before startGuided, which starts the first job.
    jobs().testWorker = nullptr;
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    const std::uint64_t a = list->clouds.back().id;
    list->addLoadedCloud(test::roomCloud(2, 30, 0.5, 0.2), "/job/b.las");
    const std::uint64_t b = list->clouds.back().id;
    g().startGuided(0, 0);
    ASSERT_TRUE(s().active);
    // Gives the search time to get under way, so that the link interrupts work in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    list->cloudLinks.push_back(CloudLink{a, b});
    const auto start = std::chrono::steady_clock::now();
    pump(1);
    // The time covers the cancel and the join inside one pump. It is printed for the reader and
    // not checked against a limit.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("the frame that saw the link joined the search in %.3f s\n", seconds);
    EXPECT_FALSE(jobs().guidedJob.running.load());
    EXPECT_FALSE(jobs().guidedJob.worker.joinable());
    EXPECT_EQ(s().userLinkA, std::min(a, b));
}

}  // namespace
}  // namespace zelt
