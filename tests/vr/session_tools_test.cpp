// The tools reached through the running program: a virtual session on lavapipe, driven by the simulated
// headset's controls, draws a line with two right-trigger releases and every other tool's shape, continuous
// lines and their closing; a guide gesture adds one guide; a plane
// the desktop sets reaches the session, and its reset or the deletion of the saved plane drops it; the rings
// open from the left controller and take an entry from its stick; the brush and the box select the cloud's
// points about the right tip; a grip, a surface vertex and the Move tool's picks drag and move what the
// desktop drew, each one undo step.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "scene/work_plane_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace zelt {
namespace {

struct VirtualSession {
    VrShared shared;
    std::shared_ptr<LoadedOctree> cloud = std::make_shared<LoadedOctree>();

    // `prepare` fills the cloud and the shared state before the session starts.
    explicit VirtualSession(const std::function<void(VirtualSession&)>& prepare = {})
    {
        shared.virtualVr.store(1);
        shared.virtualRefreshHz.store(0);  // frames as fast as they are drawn
        shared.renderScale.store(0.3f);
        for (int i = 0; i < 3; ++i) cloud->boundsMin[i] = -5, cloud->boundsMax[i] = 5;
        if (prepare) prepare(*this);
        testing::internal::CaptureStdout();
        shared.startVr(cloud, 3.0f, 2.0f);
        frames(5);
    }
    ~VirtualSession()
    {
        shared.requestVrStop();
        while (!shared.vrEnded.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        shared.joinVrIfEnded();
        testing::internal::GetCapturedStdout();
    }
    // Waits until the session has run n more frames.
    void frames(std::uint64_t n)
    {
        const std::uint64_t target = shared.vrFrameCount.load() + n;
        while (shared.vrFrameCount.load() < target && !shared.vrEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(shared.vrFrameCount.load(), target) << "the session stopped: " << shared.statusText();
    }
    void rightTrigger(float value)
    {
        shared.virtualTriggerRight.store(value);
        frames(3);
    }
    // The left stick pushed to the middle of sector `sector` of `n` (sector 0 straight ahead, clockwise).
    void leftStickAt(int sector, int n)
    {
        const float a = 6.2831853f * float(sector) / float(n);
        shared.virtualLeftStick[0].store(std::sin(a));
        shared.virtualLeftStick[1].store(std::cos(a));
        frames(3);
    }
    void leftStickOff()
    {
        shared.virtualLeftStick[0].store(0), shared.virtualLeftStick[1].store(0);
        frames(3);
    }
    void hold(std::atomic<float>& control, float value)
    {
        control.store(value);
        frames(3);
    }
    void press(std::atomic<std::uint8_t>& button)
    {
        button.store(1);
        frames(3);
        button.store(0);
        frames(3);
    }
    void moveHead(const glm::vec3& p)
    {
        for (int i = 0; i < 3; ++i) shared.virtualHeadPos[std::size_t(i)].store(p[i]);
        frames(3);
    }
    // The right tip, cloud-relative, as the session hands it to the desktop's mesh edit mode.
    glm::vec3 rightTip()
    {
        std::lock_guard lock(shared.editChannelMutex);
        return glm::vec3(shared.vrEditInput.rightTip - glm::dvec3(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]));
    }
    // A line the desktop draws and selects, as the 3D view does.
    void drawAndSelectLine(const glm::vec3& a, const glm::vec3& b)
    {
        shared.editDrawing([&](draw::Drawing& d) {
            d.addLine(d.createPoint(glm::dvec3(a)), d.createPoint(glm::dvec3(b)));
            return true;
        });
        {
            std::lock_guard lock(shared.editMutex);
            shared.selectedLines = {0};
        }
        shared.editCounter.fetch_add(1);
        frames(3);
    }
    std::vector<std::pair<glm::vec3, glm::vec3>> lineEnds()
    {
        std::lock_guard lock(shared.stateMutex);
        std::vector<std::pair<glm::vec3, glm::vec3>> ends;
        for (const LineRecord& l : shared.lines) ends.emplace_back(glm::vec3(l.a), glm::vec3(l.b));
        return ends;
    }
    std::vector<int> undoKinds()
    {
        std::lock_guard lock(shared.vrEditMutex);
        std::vector<int> kinds;
        for (const auto& e : shared.vrEdits) kinds.push_back(e.kind);
        return kinds;
    }
    std::size_t entities()
    {
        std::lock_guard lock(shared.stateMutex);
        return shared.drawing.entities.size();
    }
};

TEST(VrSessionTools, TwoRightTriggerReleasesDrawOneLineAsOneUndoStep)
{
    VirtualSession v;
    v.rightTrigger(1);
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 0) << "a point is placed when the trigger is let go";
    v.rightTrigger(0);
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 1);
    v.shared.virtualHeadPos[0].store(0.5f);  // the hand, and with it the tip, moves with the head
    v.frames(3);
    v.rightTrigger(1);
    v.rightTrigger(0);
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 0);
    ASSERT_EQ(v.entities(), 1u);
    {
        std::lock_guard lock(v.shared.stateMutex);
        ASSERT_EQ(v.shared.lines.size(), 1u);
        EXPECT_GT(glm::length(v.shared.lines[0].b - v.shared.lines[0].a), 0.01);
    }
    std::lock_guard lock(v.shared.vrEditMutex);
    ASSERT_EQ(v.shared.vrEdits.size(), 1u);
    EXPECT_EQ(v.shared.vrEdits[0].kind, 0);
}

// Every tool through the simulated headset: the head (and the hand with it) stepped between right-trigger
// releases, each shape one undo step; a polyline and a spline end on a repeated point.
TEST(VrSessionTools, EveryToolDrawsFromTheTriggerAsOneUndoStep)
{
    const glm::vec2 stepsOfHead[] = {{0, 0}, {0.5f, 0}, {0.5f, -0.4f}, {0.1f, -0.6f}, {1.0f, 0}};
    struct Case {
        int tool;
        std::vector<int> releases;  // the step the head is at for each release
        std::size_t entities;
        int kind;
    } const cases[] = {
        {0, {0, 1}, 1, 0},       {1, {0, 1, 2}, 1, 0},       {2, {0, 1, 2}, 1, 0}, {3, {0, 1, 2}, 1, 0},
        {4, {0, 1, 2}, 1, 0},    {5, {0, 1}, 0, 1},          {6, {0, 1, 2, 2}, 1, 0},
        {7, {0, 1, 2, 3, 3}, 1, 0}, {9, {1}, 0, 0},
        {2, {0, 1, 4}, 0, -1},  // three points in a row: the circle is refused and records nothing
    };
    for (const Case& c : cases) {
        int pending = -1, kind = -1;
        std::size_t entities = 0, steps = 0;
        {
            VirtualSession v;  // holds the standard output: the checks come after it
            v.shared.snapMode.store(0);
            v.shared.drawTool.store(c.tool);
            for (int step : c.releases) {
                v.shared.virtualHeadPos[0].store(stepsOfHead[step].x);
                v.shared.virtualHeadPos[2].store(stepsOfHead[step].y);
                v.frames(3);
                v.rightTrigger(1);
                v.rightTrigger(0);
            }
            pending = v.shared.vrPlacedPointCount.load();
            entities = v.entities();
            std::lock_guard lock(v.shared.vrEditMutex);
            steps = v.shared.vrEdits.size();
            if (steps) kind = v.shared.vrEdits[0].kind;
        }
        EXPECT_EQ(pending, 0) << c.tool;
        EXPECT_EQ(entities, c.entities) << c.tool;
        EXPECT_EQ(steps, c.kind >= 0 ? 1u : 0u) << c.tool;
        EXPECT_EQ(kind, c.kind) << c.tool;
    }
}

// Continuous lines from the trigger: three placements give two joined lines and a pending point, and Close
// polygon (bound to the right stick's click) closes the chain; the toggle is bound to the right A button.
TEST(VrSessionTools, ContinuousLinesChainAndClosePolygonClosesThem)
{
    int pendingAfterThree = -1, pendingAfterClose = -1;
    std::size_t linesAfterThree = 0, linesAfterClose = 0, steps = 0;
    {
        VirtualSession v;
        v.shared.snapMode.store(0);
        v.shared.buttonTap[10].store(10), v.shared.buttonHold[10].store(0);  // right A: continuous on / off
        v.shared.buttonTap[8].store(16), v.shared.buttonHold[8].store(0);    // right stick click: close polygon
        auto press = [&](std::atomic<std::uint8_t>& button) {
            button.store(1);
            v.frames(3);
            button.store(0);
            v.frames(3);
        };
        press(v.shared.virtualFaceARight);
        for (const glm::vec2 head : {glm::vec2(0, 0), glm::vec2(0.5f, 0), glm::vec2(0.5f, -0.4f)}) {
            v.shared.virtualHeadPos[0].store(head.x);
            v.shared.virtualHeadPos[2].store(head.y);
            v.frames(3);
            v.rightTrigger(1);
            v.rightTrigger(0);
        }
        pendingAfterThree = v.shared.vrPlacedPointCount.load();
        linesAfterThree = v.entities();
        press(v.shared.virtualStickClickRight);
        pendingAfterClose = v.shared.vrPlacedPointCount.load();
        linesAfterClose = v.entities();
        std::lock_guard lock(v.shared.vrEditMutex);
        steps = v.shared.vrEdits.size();
    }
    EXPECT_EQ(linesAfterThree, 2u);
    EXPECT_EQ(pendingAfterThree, 1) << "the chain goes on from the last point";
    EXPECT_EQ(linesAfterClose, 3u) << "the closing line back to the chain's start";
    EXPECT_EQ(pendingAfterClose, 0);
    EXPECT_EQ(steps, 3u) << "one undo step a line";
}

TEST(VrSessionTools, BothTriggersHeldMakeAGuideAndTheDesktopsPlaneComesAndGoes)
{
    VirtualSession v;
    v.shared.virtualTriggerLeft.store(1);
    v.rightTrigger(1);
    v.shared.virtualHeadPos[0].store(0.3f);
    v.frames(3);
    v.shared.virtualTriggerLeft.store(0);
    v.rightTrigger(0);
    {
        std::lock_guard lock(v.shared.guideMutex);
        ASSERT_EQ(v.shared.guides.size(), 1u);
    }
    EXPECT_EQ(v.shared.vrPlacedPointCount.load(), 0) << "the release that ended a guide places no point";
    EXPECT_EQ(v.entities(), 0u);

    const int plane = appendSavedPlane(v.shared, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1});
    ASSERT_TRUE(activateSavedWorkPlane(v.shared, plane));
    v.frames(3);
    EXPECT_TRUE(v.shared.vrPlaneFromView.load());
    resetWorkPlane(v.shared);
    v.frames(3);
    EXPECT_FALSE(v.shared.vrPlaneFromView.load());

    // The Work plane panel deleting the active saved plane drops the session's plane too.
    ASSERT_TRUE(activateSavedWorkPlane(v.shared, plane));
    v.frames(3);
    ASSERT_TRUE(v.shared.vrPlaneFromView.load());
    SavedPlaneKey key;
    {
        std::lock_guard lock(v.shared.workPlanesMutex);
        key = savedPlaneKey(v.shared.workPlanes[std::size_t(plane)], plane);
    }
    ASSERT_TRUE(deleteSavedPlane(v.shared, key));
    v.frames(3);
    EXPECT_FALSE(v.shared.vrPlaneFromView.load());
}

TEST(VrSessionTools, TheRingsOpenFromTheLeftControllerAndTheStickTakesAnEntry)
{
    int tool = -1, selectMode = -1, selectTool = -1;
    std::uint32_t snapAfterFlip = 0, snapAfterClose = 0;
    {
        VirtualSession v;
        v.shared.snapMode.store(1);
        // TOOL (left grip): the entry under the stick is taken when the grip is let go.
        v.leftStickAt(3, 9);
        v.hold(v.shared.virtualGripLeft, 1);
        v.hold(v.shared.virtualGripLeft, 0);
        v.leftStickOff();
        tool = v.shared.drawTool.load();
        // SELECT (left trigger): BOX.
        v.leftStickAt(4, 8);
        v.hold(v.shared.virtualTriggerLeft, 1);
        v.hold(v.shared.virtualTriggerLeft, 0);
        v.leftStickOff();
        selectMode = v.shared.ptSelMode.load(), selectTool = v.shared.ptSelTool.load();
        // SNAP (left A): a push flips the line bit and the ring stays open until A again.
        v.press(v.shared.virtualFaceALeft);
        v.leftStickAt(3, 6);
        v.leftStickOff();
        snapAfterFlip = v.shared.snapMode.load();
        v.press(v.shared.virtualFaceALeft);
        v.leftStickAt(4, 6);
        v.leftStickOff();
        snapAfterClose = v.shared.snapMode.load();
    }
    EXPECT_EQ(tool, 3);
    EXPECT_EQ(selectMode, 1);
    EXPECT_EQ(selectTool, 1) << "the box";
    EXPECT_EQ(snapAfterFlip, 3u);
    EXPECT_EQ(snapAfterClose, 3u) << "a closed ring takes no push";
}

// The right trigger with point selection on: the sphere brush selects a ball of the cloud's points about the
// tip, and a box dragged from that tip to another selects every point between them, as the desktop's mask
// shows them. The tip is found first by a session with an empty cloud (the same bounds place it the same).
TEST(VrSessionTools, TheBrushAndTheBoxSelectTheCloudsPointsAboutTheRightTip)
{
    const glm::vec3 headMove(0.1f, 0.05f, -0.08f), head0(0.0f, 1.7f, 0.0f);
    glm::vec3 tip0, tip1;
    {
        VirtualSession probe([](VirtualSession& v) { v.shared.vrEditMode.store(1); });
        tip0 = probe.rightTip();
        probe.moveHead(head0 + headMove);
        tip1 = probe.rightTip();
    }
    const float reach = glm::length(tip1 - tip0);
    ASSERT_GT(reach, 1e-4f) << "the tip follows the head";
    const float h = reach / 15.0f, scale = glm::length(headMove) / reach;  // lattice step; metres per cloud unit
    const glm::vec3 lo = glm::min(tip0, tip1) - 5.0f * h, hi = glm::max(tip0, tip1) + 5.0f * h;
    std::vector<glm::vec3> lattice;
    for (float z = lo.z; z <= hi.z; z += h)
        for (float y = lo.y; y <= hi.y; y += h)
            for (float x = lo.x; x <= hi.x; x += h) lattice.emplace_back(x, y, z);

    std::vector<std::uint8_t> afterBrush, afterBox;
    glm::vec3 brushTip, boxLow, boxHigh;
    {
        VirtualSession v([&](VirtualSession& w) {
            for (const glm::vec3& p : lattice) w.cloud->points.push_back(OctPoint{p.x, p.y, p.z, 200, 200, 200, 255});
            w.shared.pointSelectionMask.assign(lattice.size(), 0);
            w.shared.vrEditMode.store(1);  // hands the tip over; the trigger stays the selection's
            w.shared.ptSelMode.store(1), w.shared.ptSelTool.store(0), w.shared.ptSelShape.store(0);
            w.shared.ptSelRadius.store(2.0f * h * scale);
        });
        brushTip = v.rightTip();
        v.hold(v.shared.virtualTriggerRight, 1);
        v.hold(v.shared.virtualTriggerRight, 0);
        {
            std::lock_guard lock(v.shared.pointSelectionMutex);
            afterBrush = v.shared.pointSelectionMask;
        }
        v.shared.ptSelTool.store(1);
        v.hold(v.shared.virtualTriggerRight, 1);
        v.moveHead(head0 + headMove);
        boxLow = glm::min(brushTip, v.rightTip()), boxHigh = glm::max(brushTip, v.rightTip());
        v.hold(v.shared.virtualTriggerRight, 0);
        std::lock_guard lock(v.shared.pointSelectionMutex);
        afterBox = v.shared.pointSelectionMask;
    }
    ASSERT_LT(glm::length(brushTip - tip0), 1e-4f) << "the same tip as the probe's";
    ASSERT_EQ(afterBrush.size(), lattice.size());
    float farthestSelected = 0, nearestLeft = 1e30f;
    std::size_t brushed = 0;
    for (std::size_t i = 0; i < lattice.size(); ++i) {
        const float d = glm::length(lattice[i] - brushTip);
        if (afterBrush[i]) ++brushed, farthestSelected = std::max(farthestSelected, d);
        else nearestLeft = std::min(nearestLeft, d);
    }
    EXPECT_GT(brushed, 8u);
    EXPECT_LE(farthestSelected, 2.0f * h * 1.001f) << "within the brush's radius";
    EXPECT_GT(nearestLeft, farthestSelected - 1e-5f) << "a ball: no point nearer the tip is left out";

    ASSERT_TRUE(glm::all(glm::greaterThan(boxHigh - boxLow, glm::vec3(2.0f * h)))) << "a box, not a slab";
    std::size_t inBox = 0;
    for (std::size_t i = 0; i < lattice.size(); ++i) {
        const glm::vec3 p = lattice[i];
        const glm::vec3 margin(1e-4f);
        const bool inside = glm::all(glm::greaterThanEqual(p, boxLow + margin)) && glm::all(glm::lessThanEqual(p, boxHigh - margin));
        const bool outside = glm::any(glm::lessThan(p, boxLow - margin)) || glm::any(glm::greaterThan(p, boxHigh + margin));
        if (inside) {
            ++inBox;
            EXPECT_EQ(afterBox[i], 1) << "inside the box: " << i;
        } else if (outside && !afterBrush[i]) {
            EXPECT_EQ(afterBox[i], 0) << "outside the box and the brush: " << i;
        }
    }
    EXPECT_GT(inBox, 100u);
}

// The head's step that moves the right tip in every direction, from where a session starts it.
constexpr glm::vec3 kHead0(0.0f, 1.7f, 0.0f), kHeadStep(0.1f, 0.05f, -0.08f);

float distance(const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b); }

// A selected line's end grip under the tip: the trigger held while the hand moves puts the end at the new tip,
// the other end stays, the release records one step and places no drawing point.
TEST(VrSessionTools, AGripOfASelectedLineFollowsTheTipAsOneUndoStep)
{
    std::vector<std::pair<glm::vec3, glm::vec3>> ends;
    std::vector<int> kinds;
    glm::vec3 tip0, tip1;
    int pending = -1;
    {
        VirtualSession v;
        v.shared.snapMode.store(0);
        tip0 = v.rightTip();
        v.drawAndSelectLine(tip0, tip0 + glm::vec3(0.5f, 0, 0));
        v.rightTrigger(1);
        v.moveHead(kHead0 + kHeadStep);
        tip1 = v.rightTip();
        v.rightTrigger(0);
        ends = v.lineEnds();
        kinds = v.undoKinds();
        pending = v.shared.vrPlacedPointCount.load();
    }
    ASSERT_GT(distance(tip0, tip1), 0.01f);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_LT(distance(ends[0].first, tip1), 1e-4f);
    EXPECT_LT(distance(ends[0].second, tip0 + glm::vec3(0.5f, 0, 0)), 1e-5f);
    EXPECT_EQ(kinds.size(), 1u);
    EXPECT_EQ(pending, 0);
}

// A surface's vertex under the tip: the grab locks it to the surface's normal (z), so the hand's move takes it
// up or down only, one surface step.
TEST(VrSessionTools, ASurfaceVertexDraggedFromTheTipMovesAlongTheNormalAsOneUndoStep)
{
    glm::dvec3 moved;
    std::vector<int> kinds;
    glm::vec3 tip0, tip1;
    {
        VirtualSession v;
        v.shared.vrShowSurfOverlay.store(1);
        tip0 = v.rightTip();
        Surface3d tin;
        const glm::dvec3 c(tip0);
        tin.vertices = {c + glm::dvec3(-1, -1, 0), c + glm::dvec3(1, -1, 0), c + glm::dvec3(0, 1, 0), c};
        tin.triangles = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
        tin.boundaryEdges = {{0, 1}, {1, 2}, {0, 2}};
        {
            std::lock_guard lock(v.shared.surfacesMutex);
            v.shared.surfaces = {tin};
        }
        v.shared.surfacesRevision.fetch_add(1);
        v.frames(3);
        v.rightTrigger(1);
        v.moveHead(kHead0 + kHeadStep);
        tip1 = v.rightTip();
        v.rightTrigger(0);
        {
            std::lock_guard lock(v.shared.surfacesMutex);
            moved = v.shared.surfaces[0].vertices[3];
        }
        kinds = v.undoKinds();
    }
    ASSERT_GT(std::abs(tip1.z - tip0.z), 0.01f);
    EXPECT_NEAR(moved.x, tip0.x, 1e-5);
    EXPECT_NEAR(moved.y, tip0.y, 1e-5);
    EXPECT_NEAR(moved.z, tip1.z, 1e-4) << "to the tip's height along the normal";
    EXPECT_EQ(kinds, std::vector<int>{3});
}

// The Move tool (8) from two trigger releases over a selected line: the base at its end, the destination after
// the hand moved; move, copy and extrude by the desktop's mode, each one undo step.
TEST(VrSessionTools, TheMoveToolsTwoPicksMoveCopyOrExtrudeTheSelectedLine)
{
    const struct {
        int mode;
        std::size_t lines;
        bool originalKept;
    } cases[] = {{0, 1, false}, {1, 2, true}, {2, 4, true}};
    for (const auto& c : cases) {
        std::vector<std::pair<glm::vec3, glm::vec3>> ends;
        std::vector<int> kinds;
        glm::vec3 tip0, tip1;
        {
            VirtualSession v;
            v.shared.snapMode.store(0);
            v.shared.moveMode.store(c.mode);
            tip0 = v.rightTip();
            v.drawAndSelectLine(tip0, tip0 + glm::vec3(0.5f, 0, 0));
            v.shared.drawTool.store(8);
            v.rightTrigger(1);
            v.rightTrigger(0);
            v.moveHead(kHead0 + kHeadStep);
            tip1 = v.rightTip();
            v.rightTrigger(1);
            v.rightTrigger(0);
            ends = v.lineEnds();
            kinds = v.undoKinds();
        }
        const glm::vec3 offset = tip1 - tip0, a = tip0, b = tip0 + glm::vec3(0.5f, 0, 0);
        ASSERT_GT(glm::length(offset), 0.01f);
        EXPECT_EQ(ends.size(), c.lines) << c.mode;
        EXPECT_EQ(kinds.size(), 1u) << c.mode;
        const auto has = [&](const glm::vec3& p, const glm::vec3& q) {
            return std::any_of(ends.begin(), ends.end(), [&](const auto& e) {
                return (distance(e.first, p) < 1e-4f && distance(e.second, q) < 1e-4f) ||
                       (distance(e.first, q) < 1e-4f && distance(e.second, p) < 1e-4f);
            });
        };
        EXPECT_TRUE(has(a + offset, b + offset)) << c.mode << ": the line at the destination";
        EXPECT_EQ(has(a, b), c.originalKept) << c.mode;
    }
}

}  // namespace
}  // namespace zelt
