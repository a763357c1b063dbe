// Cloud poses in the running App: baking a Transform into the points, the in-view gesture, bundles that
// move together, cloud steps on the shared undo stacks and moves of the frame origin; three LAS files far
// apart and near, opened through the load job.
#include "app/app_fixture.h"
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "cloud/cloud_bake.h"
#include "cloud/formats/las_writer.h"
#include "platform/utf8_path.h"
#include "platform/paths.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace zelt {
namespace {

// Builds four points at x = 0, 1, 2, 3 on a line, in floats relative to the origin (x, y, 0). The
// bounds reach 3 on all axes although the points have no height or depth, which puts the cloud's
// centre, and with it the default pivot, at 1.5 on each axis.
std::shared_ptr<LoadedOctree> gridCloud(double x, double y)
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = x;
    c->cloudMin[1] = y;
    for (int i = 0; i < 4; ++i) c->points.push_back(OctPoint{float(i), 0, 0, 10, 20, 30, 0});
    c->filePoints = c->points.size();
    for (int a = 0; a < 3; ++a) c->boundsMax[a] = 3;
    // One node covers all four points with a cube of side 4 from the local origin.
    c->loadedNodes.push_back(LoadedNode{0, 4, {0, 0, 0}, 4.0f, 0, 1, 0.5f, 0});
    return c;
}

// Gives the tests short access to a slot by index and a move that is baked and recorded as one
// undo step. The indices follow landing order, while links and undo steps use the slot's id.
struct AppPoses : test::AppFixture {
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    void moveBy(int i, double dx, double dz, const std::string& label = "transform")
    {
        // The pose is copied before the bake replaces it, because the undo step needs the pose the
        // cloud had before the move.
        const PoseMatrix before = slot(i).pose;
        slot(i).position[0] += dx;
        slot(i).position[2] += dz;
        // With false the change is baked into the points; with true it would only be drawn live.
        list->applyCloudTransform(i, false);
        list->pushCloudPoseUndo(i, before, label);
    }
};

TEST_F(AppPoses, ABakeMovesPointsKeptPositionsNodesAndNormalsAndLeavesHiddenPointsHidden)
{
    list->addLoadedCloud(gridCloud(0, 0), "/data/a.las");
    LoadedOctree& c = *slot(0).octree;
    // NaN in the coordinates marks a hidden point. Its real position lives in the HiddenPoint
    // record below, which names index 3, so a bake has to turn both the array and the record.
    c.points[3].x = c.points[3].y = c.points[3].z = std::nanf("");
    c.flatHidden.push_back(HiddenPoint{3, OctPoint{2, 0, 0, 1, 2, 3, 0}, 0});
    c.normals.assign(4, OctNormal{127, 0, 0, 1});
    // 90 degrees about Z with the pivot at (1, 0, 0): the local point (2, 0, 0) goes to (1, 1, 0).
    slot(0).pivot[0] = 1;
    slot(0).pivot[1] = slot(0).pivot[2] = 0;
    slot(0).rotation[2] = 90;
    list->applyCloudTransform(0, false);
    EXPECT_NEAR(c.points[2].x, 1.0f, 1e-6);
    EXPECT_NEAR(c.points[2].y, 1.0f, 1e-6);
    EXPECT_TRUE(std::isnan(c.points[3].x)) << "a hidden point stays hidden";
    EXPECT_NEAR(c.flatHidden[0].point.x, 1.0f, 1e-6) << "its kept position moves with the cloud";
    EXPECT_NEAR(c.flatHidden[0].point.y, 1.0f, 1e-6);
    EXPECT_EQ(c.normals[0].nx, 0);
    EXPECT_EQ(c.normals[0].ny, 127);
    // The new bounds come from the points still showing: x = 0, 1, 2 turn to y = -1, 0, 1. Turning
    // the old 3 m box instead would give 2 here.
    EXPECT_NEAR(c.boundsMax[1], 1.0f, 1e-6);
    EXPECT_NEAR(c.boundsMin[1], -1.0f, 1e-6);
    // A corner at y = 4 turns to x = 1 - 4 = -3.
    EXPECT_NEAR(c.loadedNodes[0].min[0], -3.0f, 1e-5) << "the node cube is the box round its turned corners";
    EXPECT_TRUE(slot(0).pose == poseFromTransform(slot(0).transform(), slot(0).activePivotPosition()));

    // An unchanged Transform changes nothing; a live apply then a bake moves the points once.
    const float x = c.points[1].x;
    // The slot still holds the 90 degree turn, but its pose already includes it, so a second bake
    // must not turn the points again.
    list->applyCloudTransform(0, false);
    EXPECT_EQ(c.points[1].x, x);
    slot(0).position[2] = 5;
    list->applyCloudTransform(0, true);
    EXPECT_EQ(c.points[1].z, 0.0f) << "a live transform leaves the points";
    ASSERT_EQ(app->view.liveTransforms.size(), 1u);
    // The bake replaces the live transform. If the entry stayed, the 5 m would count twice: once
    // in the points and once in drawing.
    list->applyCloudTransform(0, false);
    EXPECT_FLOAT_EQ(c.points[1].z, 5.0f);
    EXPECT_TRUE(app->view.liveTransforms.empty());
}

TEST_F(AppPoses, UndoAndRedoReapplyTheRelativeChangeEvenAfterTheFrameOriginMoved)
{
    list->addLoadedCloud(gridCloud(100, 0), "/data/a.las");
    list->addLoadedCloud(gridCloud(100, 0), "/data/b.las");
    // Point 1 of cloud b goes from x = 1 to x = 11.
    moveBy(1, 10, 0);
    ASSERT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_FLOAT_EQ(slot(1).octree->points[1].x, 11.0f);
    moveBy(1, 0, 0);
    EXPECT_EQ(app->document.history.undoStack.size(), 1u) << "an unchanged pose records nothing";

    // The origin moves by 1000 m keeping cloud a: b is re-expressed about it but stays where it was.
    const double o[3] = {1000, 0, 0};
    // The second argument is the index of the cloud that keeps its floats. The origin goes from
    // 100 to 1100 and b's point from 11 to -989, so it still sits at 1100 - 989 = 111.
    ASSERT_TRUE(list->shiftFrameOrigin(o, 0));
    EXPECT_DOUBLE_EQ(slot(1).octree->cloudMin[0], 1100.0);
    EXPECT_FLOAT_EQ(slot(1).octree->points[1].x, 11.0f - 1000.0f);
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: 'b.las' transform taken back");
    // The step works as a relative change in the new frame: -989 goes to -999, which is 1100 - 999
    // = 101, where b's point began.
    EXPECT_NEAR(slot(1).octree->points[1].x, 1.0f - 1000.0f, 1e-4) << "back by 10 m relative to the others";
    ASSERT_TRUE(app->commands.undoRedo(false));
    EXPECT_NEAR(slot(1).octree->points[1].x, 11.0f - 1000.0f, 1e-4);
    EXPECT_EQ(app->shared.statusText(), "Redo: 'b.las' transform again");

    // Refused while a reload is in flight: the step stays on its stack.
    list->loadTargetSlotId = slot(1).id;
    // A refusal returns false and gives its reason through this string, unlike the outcomes above,
    // which go to the status text.
    std::string refusal;
    EXPECT_FALSE(app->commands.undoRedo(true, &refusal));
    EXPECT_EQ(refusal, "Undo: finish the cloud gesture (or wait for the load) first");
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
    list->loadTargetSlotId = 0;

    // A step whose cloud was closed says so.
    list->clouds.pop_back();
    // The step outlives its cloud and carries the name for this message. undoRedo still returns
    // true, though there is nothing left to move.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: 'b.las' is no longer open");
}

TEST_F(AppPoses, AFrameOriginStepMovesTheOthersBackAndIsRefusedWhileVrRunsWithoutLeavingItsStack)
{
    list->addLoadedCloud(gridCloud(0, 0), "/data/a.las");
    list->addLoadedCloud(gridCloud(0, 0), "/data/b.las");
    // The kept position (5, 0, 0) differs from points[0] at x = 0, so the checks below can tell
    // the record's own shift from the point's.
    slot(1).octree->confidenceHidden.push_back(HiddenPoint{0, OctPoint{5, 0, 0, 0, 0, 0, 0}, 0});
    {
        // The block releases the lock before shiftFrameOrigin, which changes these same planes.
        std::lock_guard lock(app->shared.workPlanesMutex);
        WorkPlane origin;
        origin.name = "ORIGIN";
        origin.locked = 1;
        WorkPlane other;
        other.name = "wall";
        app->shared.workPlanes = {origin, other};
    }
    const double o[3] = {2000, 0, 0};
    ASSERT_TRUE(list->shiftFrameOrigin(o, 0));
    EXPECT_FLOAT_EQ(slot(1).octree->confidenceHidden[0].point.x, 5.0f - 2000.0f) << "kept positions shift too";
    // Element 12 of the frame is its x translation. Both planes start at 0, and only the one that
    // belongs to the scene moves against the shift.
    EXPECT_EQ(app->shared.workPlanes[0].frame[12], 0.0) << "the ORIGIN plane stays at the frame origin";
    EXPECT_EQ(app->shared.workPlanes[1].frame[12], -2000.0);
    // shiftFrameOrigin records no undo step itself, so the test pushes the one a pivot match would
    // leave. The non-zero originShift makes undo move the frame.
    UndoStep step;
    step.kind = UndoCloudPose;
    step.cloudId = slot(0).id;
    step.cloudName = "a.las";
    step.label = "pivot match";
    step.originShift = {2000, 0, 0};
    app->document.history.pushUndo(step);

    // Only the flag is set; the refusal needs no running headset.
    app->vr.vrRunning = true;
    std::string refusal;
    EXPECT_FALSE(app->commands.undoRedo(true, &refusal));
    EXPECT_EQ(refusal, "Undo: the frame cannot move while VR runs -- stop VR first");
    // The refusal has to come before the step changes stacks. Otherwise the undo would be lost to
    // the user although nothing had moved.
    EXPECT_EQ(app->document.history.undoStack.size(), 1u) << "the step did not move to the redo stack";
    EXPECT_TRUE(app->document.history.redoStack.empty());
    app->vr.vrRunning = false;

    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: the frame origin moved back (a.las's pivot match)");
    // Cloud a keeps its floats while the origin returns from 2000 to 0, so b's point goes from
    // -1999 back to 1, and the kept position and the wall plane follow.
    EXPECT_FLOAT_EQ(slot(1).octree->points[1].x, 1.0f);
    EXPECT_FLOAT_EQ(slot(1).octree->confidenceHidden[0].point.x, 5.0f);
    EXPECT_EQ(app->shared.workPlanes[1].frame[12], 0.0);
    EXPECT_DOUBLE_EQ(slot(0).octree->cloudMin[0], 0.0);
}

TEST_F(AppPoses, DeletedPointsComeBackWhereTheirCloudNowIsAfterABakeOrAFrameOriginMove)
{
    // Cloud 1 is not selected: its delete is parked, and both moves reach the parked record.
    list->addLoadedCloud(gridCloud(0, 0), "/data/a.las");
    list->addLoadedCloud(gridCloud(0, 0), "/data/b.las");
    list->selectCloud(0);
    const std::uint32_t two[] = {2};
    // The flag i == 0 tells the view whether the cloud is the selected one. The id passed with it
    // ties a parked record to its cloud.
    for (int i : {0, 1})
        app->view.deleteListedPoints(app->shared, slot(i).octree, slot(i).id, i == 0, two);
    moveBy(0, 10, 0);
    moveBy(1, 0, 5);
    const double o[3] = {100, 0, 0};
    ASSERT_TRUE(list->shiftFrameOrigin(o, 0));  // cloud 0 keeps its floats, cloud 1 loses o
    // Point 2 starts at x = 2. Cloud 0 moved 10 m and kept its floats through the origin shift,
    // giving 12; cloud 1 rose 5 m and lost 100 in x, giving -98.
    struct Case {
        int cloud;
        float x, z;
    } cases[] = {{0, 12, 0}, {1, 2 - 100, 5}};
    for (const Case& c : cases) {
        // undoPointDelete gets no cloud id, so the cloud has to be selected first to bring its
        // parked record back.
        list->selectCloud(c.cloud);
        app->view.undoPointDelete(app->shared, slot(c.cloud).octree);
        const OctPoint& p = slot(c.cloud).octree->points[2];
        EXPECT_FLOAT_EQ(p.x, c.x) << c.cloud;
        EXPECT_FLOAT_EQ(p.z, c.z) << c.cloud;
        // Point 1 was not deleted and went through both moves in the array, so a gap other than 1
        // m means the record missed one of them.
        EXPECT_FLOAT_EQ(p.x - slot(c.cloud).octree->points[1].x, 1.0f) << "beside its neighbour: " << c.cloud;
    }
}

TEST_F(AppPoses, BundlesAreTheConnectedGroupsOfTheLinksNumberedWithoutTheEmptiedEntries)
{
    // {1, 2} opens list 0 and {3, 4} list 1; {2, 3} then joins them into list 0 and leaves list 1
    // empty; {7, 8} opens list 2.
    list->cloudLinks = {{1, 2}, {3, 4}, {2, 3}, {7, 8}};
    const CloudBundles b = list->computeBundles();
    ASSERT_EQ(b.lists.size(), 3u);
    EXPECT_EQ(b.lists[0], (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(b.lists[1].empty());
    // The numbers skip the emptied list: it gets 0, and the third list becomes bundle 2.
    EXPECT_EQ(b.numbers, (std::vector<int>{1, 0, 2}));
    // bundleOf holds the index into lists, here 0, and not the number 1 shown for the same bundle.
    EXPECT_EQ(b.bundleOf.at(4), 0);
    EXPECT_EQ(b.bundleOf.count(5), 0u);
}

TEST_F(AppPoses, ARegistrationMoveCarriesTheUnlockedBundleAndCountsTheLockedOnes)
{
    for (const char* p : {"/d/1.las", "/d/2.las", "/d/3.las", "/d/4.las", "/d/5.las"}) list->addLoadedCloud(gridCloud(0, 0), p);
    // Links name cloud ids, which count from 1 in landing order here, so slot(i) has id i + 1. The
    // fifth cloud is in no bundle.
    list->cloudLinks = {{1, 2}, {2, 3}, {3, 4}};
    slot(1).locked = false;
    slot(2).locked = true;
    slot(3).locked = true;
    const PoseMatrix before = slot(0).pose;
    slot(0).position[1] = 3;
    // The leading cloud is moved and baked before the call. moveBundleWith then gets its earlier
    // pose, from which the change to pass on follows.
    list->applyCloudTransform(0, false);
    std::vector<std::uint64_t> moved;
    // The result counts the locked clouds left behind, ids 3 and 4, and not those that moved;
    // these go into the list.
    EXPECT_EQ(list->moveBundleWith(0, 5, before, nullptr, &moved, "bundle carried"), 2);
    EXPECT_EQ(moved, (std::vector<std::uint64_t>{2}));
    EXPECT_FLOAT_EQ(slot(1).octree->points[0].y, 3.0f);
    EXPECT_FLOAT_EQ(slot(2).octree->points[0].y, 0.0f);
    // The one step belongs to the follower. The leading cloud's own step is left to the caller,
    // and this test pushes none.
    ASSERT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_EQ(app->document.history.undoStack[0].label, "bundle carried");
    // Onto a cloud of its own bundle, or for a cloud in no bundle: nothing moves.
    EXPECT_EQ(list->moveBundleWith(0, 3, before, nullptr, nullptr, "x"), 0);
    EXPECT_EQ(list->moveBundleWith(4, 1, before, nullptr, nullptr, "x"), 0);
    EXPECT_EQ(app->document.history.undoStack.size(), 1u);
}

TEST_F(AppPoses, AGestureOnALinkedCloudTakesItsBundleAlongAndOneUndoTakesAllBack)
{
    for (const char* p : {"/d/1.las", "/d/2.las", "/d/3.las"}) list->addLoadedCloud(gridCloud(0, 0), p);
    list->cloudLinks = {{1, 2}, {1, 3}};
    // A locked bundle: each member carries its own group lock.
    slot(0).bundleLinked = slot(1).bundleLinked = slot(2).bundleLinked = true;
    // The clouds' own locks are opened, so what ties them here is the bundle alone.
    slot(1).locked = slot(2).locked = false;
    list->selectCloud(0);
    // The centre is in screen pixels, as are the mouse positions passed to cloudGestureStep.
    list->gestureCentre[0] = list->gestureCentre[1] = 100;
    list->beginCloudGesture(0);
    // Rotation about Z: the mouse goes a quarter turn round the gizmo centre.
    EXPECT_FALSE(list->cloudGestureStep(0, 2, 2, 200, 100));
    // The first step only notes where the mouse started and returns false. From (200, 100) to
    // (100, 200) round (100, 100) is a quarter turn, which gives -90 degrees.
    ASSERT_TRUE(list->cloudGestureStep(0, 2, 2, 100, 200));
    // The two flags are raised just round the live apply, so that the followers get a live
    // transform along with the dragged cloud.
    list->followBundle = list->followSelection = true;
    list->applyCloudTransform(0, true);
    list->followBundle = list->followSelection = false;
    EXPECT_EQ(app->view.liveTransforms.size(), 3u) << "the followers draw with the gesture too";
    EXPECT_NEAR(slot(0).rotation[2], -90.0, 1e-9);
    EXPECT_EQ(slot(1).octree->points[3].x, 3.0f) << "nothing is baked during the gesture";

    list->selectCloud(1);  // ends the gesture where it stands
    EXPECT_EQ(list->gestureCloud, -1);
    // A quarter turn about the moved cloud's pivot (1.5, 1.5): the follower's (0, 0) goes to (0, 3).
    EXPECT_NEAR(slot(1).octree->points[0].y, 3.0f, 1e-5);
    // A turn by -90 degrees about (1.5, 1.5) sends (x, y) to (y, 3 - x).
    EXPECT_NEAR(slot(2).octree->points[0].y, 3.0f, 1e-5) << "the bundle moved together";
    // There is one step per cloud, the dragged one first. A single undoRedo call below must take
    // back all three, or the bundle would come apart.
    ASSERT_EQ(app->document.history.undoStack.size(), 3u);
    EXPECT_EQ(app->document.history.undoStack[0].label, "transform");
    EXPECT_EQ(app->document.history.undoStack[1].label, "bundle follow");
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: 3 clouds taken back as one step");
    for (int i = 0; i < 3; ++i) {
        // The floats were turned there and back, so they are compared with a small tolerance
        // instead of exactly.
        EXPECT_NEAR(slot(i).octree->points[3].x, 3.0f, 1e-5) << i;
        EXPECT_NEAR(slot(i).octree->points[3].y, 0.0f, 1e-5) << i;
        EXPECT_TRUE(poseIsIdentity(slot(i).pose, 1e-9)) << i;
    }
}

TEST_F(AppPoses, ScaleGesturesAreClampedAndACancelPutsTheStartBack)
{
    list->addLoadedCloud(gridCloud(0, 0), "/d/1.las");
    list->gestureCentre[0] = list->gestureCentre[1] = 0;
    list->beginCloudGesture(0);
    EXPECT_FALSE(list->cloudGestureStep(0, 3, -1, 10, 0));
    // The scale is the ratio of distances from the centre: 5000 / 10 would be 500, which is held
    // to 100.
    ASSERT_TRUE(list->cloudGestureStep(0, 3, -1, 5000, 0));
    EXPECT_NEAR(slot(0).scale, 100.0, 1e-9);
    // The floor of one pixel gives 1 / 10 = 0.1. The ratio is taken from the gesture's start, not
    // from the 100 reached in the step before.
    ASSERT_TRUE(list->cloudGestureStep(0, 3, -1, 0.001f, 0));
    EXPECT_NEAR(slot(0).scale, 0.1, 1e-9) << "a mouse at the centre counts as one pixel away";
    // Puts a live transform in the view, so the cancel has one to remove.
    list->applyCloudTransform(0, true);
    list->finishCloudGesture(false);
    EXPECT_EQ(slot(0).scale, 1.0);
    EXPECT_TRUE(app->view.liveTransforms.empty());
    EXPECT_TRUE(app->document.history.undoStack.empty());
    EXPECT_EQ(app->shared.statusText(), "Cloud transform: cancelled");
}

TEST_F(AppPoses, AScaleTypedIntoTheTransformCardIsHeldToItsRangeAndZeroNeverCollapsesTheCloud)
{
    const struct {
        float typed;
        double kept;
    } cases[] = {{0.0f, 0.001}, {-2.0f, 0.001}, {0.0005f, 0.001}, {0.3048f, 0.3048}, {5000.0f, 1000.0}};
    // 0.3048f is not exactly the double 0.3048, hence the tolerance of 1e-7.
    for (const auto& c : cases)
        EXPECT_NEAR(CloudList::typedCloudScale(c.typed), c.kept, 1e-7) << "typed " << c.typed;
    // A typed 0 baked as the card does: the points draw in to a thousandth, still apart and still undoable.
    list->addLoadedCloud(gridCloud(0, 0), "/d/1.las");
    // With the pivot at the local origin a scale simply multiplies the coordinates: 3 becomes
    // 0.003.
    for (int a = 0; a < 3; ++a) slot(0).pivot[a] = 0;
    const PoseMatrix before = slot(0).pose;
    slot(0).scale = CloudList::typedCloudScale(0.0f);
    list->applyTransformEdit(0, before, "Transform edit");
    EXPECT_NEAR(slot(0).octree->points[3].x, 0.003f, 1e-6);
    // Two points on one spot could not be pulled apart again by any undo, so they must still
    // differ.
    EXPECT_NE(slot(0).octree->points[3].x, slot(0).octree->points[1].x);
    ASSERT_TRUE(app->commands.undoRedo(true));
    // Undo enlarges by 1000 and float rounding grows with it, so the tolerance is wider than in
    // the check at the small scale.
    EXPECT_NEAR(slot(0).octree->points[3].x, 3.0f, 1e-4);
}

// A LAS file of a few points on a line from (x, y, 100) with 0.5 m steps.
void writeLas(const std::filesystem::path& path, double x, double y)
{
    // A failed ASSERT_ leaves only this helper; the calling test goes on and would then fail on
    // loading the file.
    LasFileSink sink("test");
    std::string error;
    ASSERT_TRUE(sink.open(path, false, &error)) << error;
    for (int i = 0; i < 50; ++i) {
        LasPointIn p;
        p.x = x + 0.5 * i;
        // y and z vary a little so the cloud has an extent on each axis. The lowest x is that of
        // the first point, which is what the test looks for after loading.
        p.y = y + 0.25 * (i % 4);
        p.z = 100 + 0.1 * (i % 5);
        p.red = p.green = p.blue = 50000;
        ASSERT_EQ(sink.add(p), LasFileSink::Add::added);
    }
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
}

TEST_F(AppPoses, ThreeLasFilesFarApartAndNearLandInOneFrameAndKeepTheirPosesThroughUndo)
{
    // The second file starts 30 m east and 10 m north of the first, the third 60 km east of it.
    const double at[3][2] = {{412000, 5412000}, {412030, 5412010}, {472000, 5412000}};
    for (int i = 0; i < 3; ++i) writeLas(dir / ("s" + std::to_string(i) + ".las"), at[i][0], at[i][1]);
    // A fixed answer of 16 GiB keeps the loader from depending on the free memory of the machine
    // running the test.
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    for (int i = 0; i < 3; ++i) list->queuedOpens.push_back(utf8Of(dir / ("s" + std::to_string(i) + ".las")));
    for (int k = 0; k < 3; ++k) {
        list->startQueuedOpen();
        // Each load is waited for, up to 4000 x 5 ms = 20 s, and landed before the next one
        // starts, since they share one loader.
        for (int i = 0; i < 4000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(app->loader.done.load());
        list->landLoadedCloud();
    }
    ASSERT_EQ(list->clouds.size(), 3u);
    // One float frame; each point sits at its file position (to float precision at 60 km).
    for (int i = 0; i < 3; ++i) {
        const LoadedOctree& c = *slot(i).octree;
        EXPECT_EQ(c.cloudMin[0], slot(0).octree->cloudMin[0]);
        double lowest = 1e30;
        for (const OctPoint& p : c.points) lowest = std::min(lowest, c.cloudMin[0] + p.x);
        // At 60 km neighbouring floats are about 4 mm apart, so 1 cm leaves room for the rounding.
        EXPECT_NEAR(lowest, at[i][0], 0.01) << i;
    }
    EXPECT_NE(list->farCloudWarning.find("'s2.las' sits 60.0 km"), std::string::npos) << list->farCloudWarning;

    // A pose set through setPoseMatrix: 30 degrees about Z and 2 m up, about the cloud's pivot.
    const std::vector<OctPoint> near = slot(1).octree->points;
    CloudTransform t;
    t.rotation = {0, 0, 30};
    t.position = {0, 0, 2};
    const auto pivot = slot(1).activePivotPosition();
    const PoseMatrix pose = poseFromTransform(t, pivot);
    // This copy is taken before setPoseMatrix and the bake, so undo has the untouched pose to
    // return to.
    const PoseMatrix before = slot(1).pose;
    ASSERT_TRUE(slot(1).setPoseMatrix(pose));
    list->applyCloudTransform(1, false);
    list->pushCloudPoseUndo(1, before, "transform");
    for (std::size_t i = 0; i < near.size(); ++i) {
        const double p[3] = {near[i].x, near[i].y, near[i].z};
        // The matrix is stored by columns, with the translation in elements 12 to 14. The cloud
        // was unmoved before, so the pose applies directly to the floats copied at the start.
        const double want[3] = {pose[0] * p[0] + pose[4] * p[1] + pose[8] * p[2] + pose[12],
                                pose[1] * p[0] + pose[5] * p[1] + pose[9] * p[2] + pose[13],
                                pose[2] * p[0] + pose[6] * p[1] + pose[10] * p[2] + pose[14]};
        EXPECT_NEAR(slot(1).octree->points[i].x, want[0], 1e-4);
        EXPECT_NEAR(slot(1).octree->points[i].y, want[1], 1e-4);
        EXPECT_NEAR(slot(1).octree->points[i].z, want[2], 1e-4);
    }
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_TRUE(poseIsIdentity(slot(1).pose, 1e-12));
    for (std::size_t i = 0; i < near.size(); ++i) {
        EXPECT_NEAR(slot(1).octree->points[i].x, near[i].x, 1e-4);
        EXPECT_NEAR(slot(1).octree->points[i].y, near[i].y, 1e-4);
    }
    ASSERT_TRUE(app->commands.undoRedo(false));
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(slot(1).pose[std::size_t(k)], pose[std::size_t(k)], 1e-12) << k;
    // Redo has to bring back the slot's rotation field as well as the matrix, because a later bake
    // starts from the fields.
    EXPECT_NEAR(slot(1).rotation[2], 30.0, 1e-9);

    // The far cloud is linked to the near one: a registration move of the near one carries it along.
    list->cloudLinks.push_back({slot(1).id, slot(2).id});
    slot(2).locked = false;
    const float farZ = slot(2).octree->points[0].z;
    const PoseMatrix nearBefore = slot(1).pose;
    // Nine numbers for the rotation, here the identity, then the translation: 3 m up.
    const double up[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3};
    list->applyRegistrationPose(1, up);
    // Zero means no locked cloud was left behind. The near cloud already had a 30 degree turn, so
    // its earlier pose is passed to make the follower take just the 3 m of this move.
    EXPECT_EQ(list->moveBundleWith(1, slot(0).id, nearBefore, nullptr, nullptr, "bundle carried"), 0);
    EXPECT_NEAR(slot(2).octree->points[0].z, farZ + 3.0f, 1e-3);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(AppPoses, APivotMatchMovesTheCloudNearByAndTakesTheFrameOriginAlongFarAway)
{
    list->addLoadedCloud(gridCloud(0, 0), "/d/near.las");
    list->addLoadedCloud(gridCloud(0, 0), "/d/other.las");
    slot(1).pivot[0] = 10;  // the other cloud's pivot, 10 m from ours (both centres at 1.5)
    slot(1).pivot[1] = slot(0).pivot[1];
    slot(1).pivot[2] = slot(0).pivot[2];
    // The pivots differ in x alone, 10 against 1.5, so the cloud moves 8.5 m and its first point
    // goes from 0 to 8.5.
    const std::string near = list->matchPivot(0, 1, {slot(1).pivot[0], slot(1).pivot[1], slot(1).pivot[2]}, "other");
    EXPECT_EQ(near, "'near.las' moved 8.500 m so its pivot sits on other");
    EXPECT_FLOAT_EQ(slot(0).octree->points[0].x, 8.5f);
    ASSERT_EQ(app->document.history.undoStack.size(), 1u);
    EXPECT_EQ(app->document.history.undoStack[0].label, "pivot match");

    // 5 km away: the frame origin moves with the cloud, which keeps its floats; one undo puts it back.
    slot(1).pivot[0] = 5001.5;
    // The pivot now sits at 10, so the distance is 5001.5 - 10 = 4991.5 m, shown as 5.0 km. That
    // amount goes into the origin instead of the cloud's floats.
    const std::string far = list->matchPivot(0, 1, {slot(1).pivot[0], slot(1).pivot[1], slot(1).pivot[2]}, "far");
    EXPECT_EQ(far, "'near.las' moved 5.0 km onto far: the frame origin moved with it, so its points keep full precision");
    EXPECT_FLOAT_EQ(slot(0).octree->points[0].x, 8.5f);
    EXPECT_DOUBLE_EQ(slot(0).octree->cloudMin[0], 4991.5);
    EXPECT_FLOAT_EQ(slot(1).octree->points[0].x, -4991.5f) << "the other cloud stays where it was";
    // This takes back the far match alone; the step of the 8.5 m move stays on the stack.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.statusText(), "Undo: the frame origin moved back (near.las's pivot match)");
    EXPECT_DOUBLE_EQ(slot(0).octree->cloudMin[0], 0.0);
    EXPECT_FLOAT_EQ(slot(1).octree->points[0].x, 0.0f);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST_F(AppPoses, ALandingCloudTakesItsScannerPositionAsPivotAndItsScanTimeFromTheSideFiles)
{
    const auto las = dir / "scan.las";
    // The station is in the file's coordinates; the cloud's origin (100, 0, 0) holds a 10 m shift in x.
    test::writeFile(dir / "scan.las.station.txt", "112.5 4 1.5\n# scanner\n");
    test::writeFile(dir / "scan.las.time.txt", "1300000000 1300000100 1 0 2021-03-17T07:06:22Z\n");
    // The shift is filed under the cloud's path and used up when it lands: 90 + 10 gives the
    // origin at 100.
    list->pendingShifts[utf8Of(las)] = {10, 0, 0};
    list->addLoadedCloud(gridCloud(90, 0), utf8Of(las));
    const CloudSlot& s = slot(0);
    EXPECT_TRUE(s.pivotAtScanner);
    // The station goes through the same shift as the cloud and then into local coordinates: 112.5
    // + 10 - 100 = 22.5.
    EXPECT_DOUBLE_EQ(s.pivot[0], 10 + 112.5 - 100);
    EXPECT_DOUBLE_EQ(s.pivot[1], 4);
    EXPECT_DOUBLE_EQ(s.scanTime, 1300000000.0);
    EXPECT_EQ(s.scanTimeText, "2021-03-17T07:06:22Z");
    EXPECT_TRUE(list->pendingShifts.empty());

    // Two positions make the record ambiguous: the pivot stays the cloud's centre.
    test::writeFile(dir / "two.las.station.txt", "1 2 3\n4 5 6\n");
    // This cloud has no pending shift, so its origin at 90 is re-expressed about the first cloud's
    // 100 and its floats drop by 10.
    list->addLoadedCloud(gridCloud(90, 0), utf8Of(dir / "two.las"));
    EXPECT_FALSE(slot(1).pivotAtScanner);
    EXPECT_DOUBLE_EQ(slot(1).pivot[0], 1.5 - 10) << "its centre, about the first cloud's origin";
    // Without a time file beside the cloud the scan time is NaN, so it has to be tested with isnan
    // and not compared.
    EXPECT_TRUE(std::isnan(slot(1).scanTime));
}

TEST_F(AppPoses, FramingAllCloudsTakesTheUnionOfTheShownOnes)
{
    list->addLoadedCloud(gridCloud(0, 0), "/d/a.las");
    // Set beforehand so the check shows that the call clears it, which leaves the framing to the
    // view.
    app->view.camera.framed = true;
    list->frameAllClouds();
    EXPECT_FALSE(app->view.camera.framed) << "one cloud: the view frames it itself";
    list->addLoadedCloud(gridCloud(100, 0), "/d/b.las");  // 100 m east in the shared frame
    list->frameAllClouds();
    EXPECT_TRUE(app->view.camera.framed);
    // The union runs from 0 to 103 m in x; the view's axes are centred on the selected cloud's centre.
    const float centreX = 51.5f - app->cloudList.current->centre[0];
    EXPECT_NEAR(app->view.camera.orbitCentre.x, centreX, 1e-3);
    // The bound uses 51, just under half of the 103 m width, so the camera must stand back far
    // enough for both clouds and not for one.
    EXPECT_GT(app->view.camera.orbitDistance, 2.2f * 51.0f);
    // With one cloud left showing, the call takes the same way as with a single cloud open.
    list->clouds[0].style.visible = false;
    list->frameAllClouds();
    EXPECT_FALSE(app->view.camera.framed) << "a hidden cloud does not count";
}

}  // namespace
}  // namespace zelt
