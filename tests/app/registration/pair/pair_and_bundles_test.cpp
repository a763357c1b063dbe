// The Pair method's job and Apply to cloud (the moving cloud's bundle carried along in one undo, a cloud moved
// since the start refused), a job whose thread the system refuses, locked bundles (only group-locked companions
// follow, a move lock keeps its cloud, a gesture that comes back leaves the poses as they were), the project's
// links that wait for their clouds, and a folder laid out for registration as its clouds land.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/links/assistant_link.h"
#include "app/registration/part.h"
#include "app/view/shell.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/registration/rooms.h"
#include "cloud/cloud_bake.h"
#include "core/thread_start.h"
#include "links/mcp_host.h"
#include "registration/reg_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <thread>

namespace zelt {
namespace {

// Shared helpers for tests that work as the frame loop: they call the registration part's pump
// steps themselves, since no frame runs between two statements of a test.
struct PairAndBundles : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    // Stands in for a user's transform edit. The pose is read before the edit because the undo
    // step needs the pose to return to; one undoRedo(true) then takes the whole move back.
    void moveBy(int i, double dx)
    {
        const PoseMatrix before = slot(i).pose;
        slot(i).position[0] += dx;
        list->applyCloudTransform(i, false);
        list->pushCloudPoseUndo(i, before, "transform");
    }
};

// Runs one pair job to its result, has that result refused because the moving cloud left its start
// pose, then undoes the move and applies the very same result. The job is not run twice.
TEST_F(PairAndBundles, ApplyToCloudCarriesTheBundleInOneUndoAndRefusesACloudMovedSinceTheStart)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 2, 0.2, -0.1), "/job/b.las");
    list->addLoadedCloud(test::tinyCloud(), "/job/c.las");
    list->addLoadedCloud(test::tinyCloud(), "/job/d.las");
    for (CloudSlot& s : list->clouds) s.locked = false;
    // b is linked to c and to d, and a to none of them. The bundle is therefore {b, c, d}: Apply
    // carries 2 members along with b, and its undo speaks of 3 clouds.
    list->cloudLinks = {{slot(1).id, slot(2).id}, {slot(1).id, slot(3).id}};
    list->selectCloud(1);
    reg().pairReference = 0;
    reg().startPairRegistration(false, true);  // Fine only: the pair job's ICP from where the clouds sit
    bool sawResultWaiting = false;
    while (!reg().pairPending) {
        // Asked before the pump, because the pump takes the result in and sets pairPending, which
        // ends the loop. Between those two moments the part must still count as busy.
        if (reg().pairJob.hasResult()) {
            sawResultWaiting = true;
            EXPECT_TRUE(reg().busy()) << "a result the frame loop has not taken in yet";
        }
        reg().pairJobPump();  // the machinery's pair-job step
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(reg().pairPending);
    ASSERT_TRUE(reg().pairResult.ok) << reg().pairResult.error;
    EXPECT_FALSE(reg().pairLog.empty());
    EXPECT_TRUE(sawResultWaiting);
    // Taken in, the result only waits for Apply or Discard: that is the user's to decide, no job, so an
    // assistant waiting for the program to be idle is not held.
    EXPECT_FALSE(reg().busy());
    const std::vector<std::string> running = app->assistantLink.host().busyTaskNames();
    EXPECT_TRUE(running.empty()) << running.front();

    // Moved since the start: refused, nothing changes.
    moveBy(1, 1.0);
    // Kept to show that a refusal leaves the cloud exactly where the user put it. The result also
    // stays pending, so it can still be applied later.
    const PoseMatrix movedPose = slot(1).pose;
    reg().applyPairResult();
    EXPECT_EQ(app->shared.statusText(), "The cloud moved since the registration started -- register it again.");
    EXPECT_EQ(slot(1).pose, movedPose);
    EXPECT_TRUE(reg().pairPending);
    // Puts b back at the pose the job started from, which makes the waiting result valid again for
    // the Apply below.
    ASSERT_TRUE(app->commands.undoRedo(true));

    // Octree points hold the coordinates after the cloud's pose, so one point's x is enough to
    // tell whether c moved with b and later came back.
    const float c0 = slot(2).octree->points[0].x;
    reg().applyPairResult();
    EXPECT_EQ(app->shared.statusText(), "Registration applied; 2 bundle members carried along.");
    EXPECT_FALSE(reg().pairPending);
    // Compares the cloud's first point with the first point of the same room, seed 2, generated
    // without the offsets b was loaded with. Below 0.01 the registration has removed those
    // offsets.
    const OctPoint& p = slot(1).octree->points[0];
    const std::vector<float> truth = test::room(2);
    EXPECT_LT(std::hypot(p.x - truth[0], p.y - truth[1], p.z - truth[2]), 0.01) << "B lands on A";
    EXPECT_NE(slot(2).octree->points[0].x, c0) << "its bundle came along";
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: 3 clouds taken back as one step");
    EXPECT_FLOAT_EQ(slot(2).octree->points[0].x, c0);
    // Starts at 1 because the reference never moves. The tolerance allows for rounding, as these
    // poses were changed and then restored.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(poseIsIdentity(slot(i).pose, 1e-9)) << i;
}

// Registers the same pair once per unit and reads the log: an unstated unit must give millimetres,
// the US survey foot inches, and neither log may mix in the other.
TEST_F(PairAndBundles, ThePairJobsLogGivesItsLengthsInTheProjectsUnit)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0.1, 0.05, 0), "/job/b.las");
    list->selectCloud(1);
    reg().pairReference = 0;
    for (const LengthUnit unit : {LengthUnit::unstated, LengthUnit::usSurveyFoot}) {
        app->shared.lengthUnit.store(unit);
        reg().startPairRegistration(false, true);
        while (!reg().pairPending) {
            reg().pairJobPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The result is dropped and not applied, so both clouds stay where they were and the
        // second unit measures the same pair.
        reg().pairPending = false;
        std::string eval;
        // Keeps the last matching line. If none matches, eval stays empty, the check below fails
        // and prints the whole log.
        for (const std::string& line : reg().pairLog)
            if (line.rfind("[eval] ", 0) == 0 && line.find(" lands within ") != std::string::npos) eval = line;
        const bool feet = unit == LengthUnit::usSurveyFoot;
        std::string all;
        for (const std::string& line : reg().pairLog) all += line + "\n";
        EXPECT_NE(eval.find(feet ? " in of the reference, RMSE " : " mm of the reference, RMSE "), std::string::npos)
            << all;
        // The comma in " in," tells the inch unit from the ordinary word "in", which a sentence of
        // a millimetre log may well contain.
        for (const std::string& line : reg().pairLog) EXPECT_EQ(line.find(feet ? "mm" : " in,"), std::string::npos) << line;
    }
}

TEST_F(PairAndBundles, APairJobTheSystemRefusesSaysSoMovesNothingAndTheNextStartRuns)
{
    // The callers of the pairwise job: the system refuses its thread, the start says so, nothing moves, no undo
    // step, and the next start runs to its result.
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0.1, 0.05, 0), "/job/b.las");
    for (CloudSlot& s : list->clouds) s.locked = false;
    auto startPair = [this] {
        list->selectCloud(1);
        reg().pairReference = 0;
        reg().startPairRegistration(false, true);
    };
    // Returns the error text, empty on success. A start error has to be returned first: with no
    // job running, pairPending would not come and the loop would not end.
    auto pairOutcome = [this] {
        if (!reg().pairStartError.empty()) return reg().pairStartError;
        while (!reg().pairPending) {
            reg().pairJobPump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reg().pairPending = false;
        return reg().pairResult.error;
    };
    auto queueFineAlign = [this] { reg().queueAlignment(1, 0, 0); };
    // Pumps until nothing runs and nothing is queued, then reads the newest result. Clearing the
    // results and the ready flag afterwards lets the next start be judged on its own result alone.
    auto alignOutcome = [this] {
        while (reg().alignMoving != 0 || !reg().alignQueue.empty()) {
            reg().alignmentQueuePump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string error = reg().alignResults.back().result.error;
        reg().keepAlignments();
        reg().alignResultsReady = false;
        return error;
    };
    // One row for each way into the pairwise job: how to start it, how to wait for its error text,
    // and the sentence expected when the thread is refused.
    const struct {
        const char* name;
        std::function<void()> start;
        std::function<std::string()> outcome;
        const char* refused;
    } cases[] = {
        {"Register", startPair, pairOutcome, "The registration could not start."},
        {"Fine align", queueFineAlign, alignOutcome, "could not start"},
    };
    for (const auto& c : cases) {
        // Read anew for each case, before anything starts, so the checks after the refusal compare
        // with the poses and the undo count that this case began with.
        const PoseMatrix a = slot(0).pose, b = slot(1).pose;
        const int undoBefore = list->undoGroupCounter;
        {
            // The outcome has to be awaited inside this scope. A fine alignment is only queued by
            // its start; its job is started by the queue's pump, which runs in alignOutcome. The
            // call count shows that a thread start was really tried.
            ThreadStartFailureScope refuse(1);
            c.start();
            EXPECT_EQ(c.outcome(), c.refused) << c.name;
            EXPECT_GE(threadStartCalls(), 1u) << c.name;
        }
        EXPECT_FALSE(reg().pairJob.isRunning()) << c.name;
        EXPECT_FALSE(reg().busy()) << c.name;
        EXPECT_EQ(slot(0).pose, a) << c.name;
        EXPECT_EQ(slot(1).pose, b) << c.name;
        EXPECT_EQ(list->undoGroupCounter, undoBefore) << c.name;
        // The refusal ended with the scope above, so the same start must now run through; an empty
        // outcome means no error. This catches state left behind by the refused start.
        c.start();
        EXPECT_EQ(c.outcome(), "") << c.name << ": the next start runs";
    }
}

// Here the thread does start and the failure comes from within the engine, so it has to arrive as
// an ordinary failed result and not as a start error.
TEST_F(PairAndBundles, AnEngineLoopThatFailsEndsTheRegistrationWithItsReasonAndMovesNothing)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0.1, 0.05, 0), "/job/b.las");
    for (CloudSlot& s : list->clouds) s.locked = false;
    const PoseMatrix a = slot(0).pose, b = slot(1).pose;
    const int undoBefore = list->undoGroupCounter;
    // The job's thread starts; the first piece of its engine's loops runs out of memory.
    failLoopPieceAt(0);
    list->selectCloud(1);
    reg().pairReference = 0;
    reg().startPairRegistration(false, true);
    EXPECT_TRUE(reg().pairStartError.empty()) << reg().pairStartError;
    // Waits on both endings: without the first condition, a start error would leave this loop
    // waiting for a result that never comes.
    while (reg().pairStartError.empty() && !reg().pairPending) {
        reg().pairJobPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Withdrawn as soon as the job has ended, so the loops of later tests run normally.
    failLoopPieceAt(-1);
    EXPECT_FALSE(reg().pairResult.ok);
    // The panel shows the error in place of the result and offers no Apply.
    EXPECT_EQ(reg().pairResult.error, std::bad_alloc().what());
    EXPECT_FALSE(reg().busy());
    EXPECT_EQ(slot(0).pose, a);
    EXPECT_EQ(slot(1).pose, b);
    EXPECT_EQ(list->undoGroupCounter, undoBefore);
}

TEST_F(PairAndBundles, OnlyGroupLockedCompanionsFollowAndAGestureThatComesBackChangesNothing)
{
    for (const char* path : {"/b/1.las", "/b/2.las", "/b/3.las", "/b/4.las"}) list->addLoadedCloud(test::tinyCloud(), path);
    for (CloudSlot& s : list->clouds) s.locked = false;
    // All links go out from cloud 0, so the other three are its companions, and each can be given
    // a different lock state below.
    list->cloudLinks = {{slot(0).id, slot(1).id}, {slot(0).id, slot(2).id}, {slot(0).id, slot(3).id}};
    list->lockBundle(slot(0).id);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(slot(i).bundleLinked) << i;
    slot(2).bundleLinked = false;  // its group lock off: it moves alone
    slot(3).locked = true;         // its move lock on: it never moves
    // Companions follow only while this flag is set, so it is switched on just around the one
    // transform. Cloud 1 goes from x = 0 to 2 with cloud 0, while clouds 2 and 3 stay at 0.
    list->followBundle = true;
    slot(0).position[0] += 2;
    list->applyCloudTransform(0, false);
    list->followBundle = false;
    EXPECT_FLOAT_EQ(slot(1).octree->points[0].x, 2.0f) << "a group-locked companion follows";
    EXPECT_FLOAT_EQ(slot(2).octree->points[0].x, 0.0f);
    EXPECT_FLOAT_EQ(slot(3).octree->points[0].x, 0.0f);

    // A live gesture that returns within 1e-9 to its start leaves the companion's pose bit for bit.
    list->bundleFollowStart.clear();
    const PoseMatrix start = slot(1).pose;
    // Element 12 is the x translation. 1e-12 lies well under the 1e-9 limit, so the gesture counts
    // as having come back.
    PoseMatrix almost = kIdentityPose;
    almost[12] = 1e-12;
    // The first call is the gesture under way, the second its end. The pose is then compared
    // exactly, since even a rounding difference would count as a change, and no live transform may
    // be left in the view.
    list->followBundleChange(0, almost, true);
    list->followBundleChange(0, almost, false);
    EXPECT_EQ(slot(1).pose, start);
    EXPECT_TRUE(app->view.liveTransforms.empty());
}

TEST_F(PairAndBundles, ThreeLinkedCloudsOfAProjectBecomeOneBundleOnceTheyAreOpen)
{
    PendingCloudLink ab, bc;
    ab.sourcePathA = "/p/a.las";
    ab.sourcePathB = "/p/b.las";
    ab.quality0 = 0.5;
    bc.sourcePathA = "/p/b.las";
    bc.sourcePathB = "/p/c.las";
    // Pending links name their clouds by source path, because a cloud has no id here until it is
    // open. With a and b open only ab resolves; bc waits for c.
    list->stateLineTables.pendingCloudLinks = {ab, bc};
    list->addLoadedCloud(test::tinyCloud(), "/p/a.las");
    list->addLoadedCloud(test::tinyCloud(), "/p/b.las");
    reg().pendingCloudLinks();
    ASSERT_EQ(list->cloudLinks.size(), 1u) << "the second waits for its cloud";
    EXPECT_EQ(list->stateLineTables.pendingCloudLinks.size(), 1u);
    list->addLoadedCloud(test::tinyCloud(), "/p/c.las");
    reg().pendingCloudLinks();
    EXPECT_TRUE(list->stateLineTables.pendingCloudLinks.empty());
    const CloudBundles b = list->computeBundles();
    // a and c share no link of their own; they come into one bundle through b.
    ASSERT_EQ(b.lists.size(), 1u);
    EXPECT_EQ(b.lists[0].size(), 3u);
    // A later link of the same two clouds overwrites the first.
    ab.quality0 = 0.9;
    list->stateLineTables.pendingCloudLinks = {ab};
    reg().pendingCloudLinks();
    // Still two links: the repeated a-b pair replaces its entry in place, whose quality0 goes from
    // 0.5 to 0.9.
    ASSERT_EQ(list->cloudLinks.size(), 2u);
    EXPECT_EQ(list->cloudLinks[0].quality0, 0.9);
}

TEST_F(PairAndBundles, AFolderOfNineIsLaidOutInRowsOfThreeAndUndoPutsACloudBack)
{
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) files.push_back("/f/scan_" + std::to_string(i) + ".las");
    // Has to come before the clouds are loaded, since each one is placed as it lands.
    list->startFolderLayout(files);
    for (int i = 0; i < 9; ++i) {
        // A 6 x 2 m slab lying north-south, somewhere on the site.
        std::vector<float> xyz;
        // k % 10 gives 0 to 1.8 m in x and k / 10 gives 0 to 5.85 m in y. The offsets scatter the
        // slabs: scan 2 starts at (200, -100).
        for (int k = 0; k < 400; ++k) xyz.insert(xyz.end(), {float(100 * i + (k % 10) * 0.2), float(-50 * i + (k / 10) * 0.15), 0.0f});
        list->addLoadedCloud(test::cloudOf(xyz), files[std::size_t(i)]);
    }
    EXPECT_EQ(list->laidOutCount, 9);
    std::vector<std::array<float, 4>> boxes;
    for (int i = 0; i < 9; ++i) {
        // The bounds start inverted, so the first point sets all four of them.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (const OctPoint& p : slot(i).octree->points) {
            lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
            hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
        }
        // The order is low x, low y, high x, high y; the indices 0 to 3 in the checks below rely
        // on it.
        boxes.push_back({lo[0], lo[1], hi[0], hi[1]});
        EXPECT_GT(hi[0] - lo[0], hi[1] - lo[1]) << i << ": turned so its long side lies along x";
    }
    for (int i = 1; i < 9; ++i) {
        // Clouds 3 and 6 open a row and share cloud 0's left edge. The others are measured from
        // their left neighbour's right edge: for cloud 4, boxes[4][0] - boxes[3][2].
        if (i % 3 == 0)
            EXPECT_NEAR(boxes[std::size_t(i)][0], boxes[0][0], 0.15) << i << ": a new row under the first cloud";
        else
            EXPECT_NEAR(boxes[std::size_t(i)][0] - boxes[std::size_t(i - 1)][2], 5.0, 0.2) << i << ": 5 m apart";
        // Integer division finds the first cloud of the row, for example 5 / 3 * 3 = 3, and the
        // whole row must share its lower edge.
        EXPECT_NEAR(boxes[std::size_t(i)][1], boxes[std::size_t(i / 3 * 3)][1], 0.15) << i;
    }
    EXPECT_NEAR(boxes[3][1] - boxes[0][3], 5.0, 0.2) << "the second row 5 m above the first";
    ASSERT_FALSE(app->document.history.undoStack.empty());
    EXPECT_EQ(app->document.history.undoStack.back().label, "laid out for registration");
    // Cloud 8 landed last, so its placing is the newest undo step and the one this call takes
    // back.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_TRUE(poseIsIdentity(slot(8).pose, 1e-9)) << "Ctrl+Z puts the cloud back where its file had it";
    list->endFolderLayout();
    EXPECT_FALSE(list->folderLayout.active);
}

}  // namespace
}  // namespace zelt
