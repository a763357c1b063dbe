// The controller actions below the frame loop: tap and hold dispatch, the right B button, the tool step's
// actions (work plane from selected points, the pointer's pick, select connected), the rings' entries, the
// drawing tools' commits and Create Face.
#include "cloud/loaded_octree.h"
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "vr/create_face.h"
#include "vr/drawing_tools.h"
#include "vr/edit_commit.h"
#include "vr/radial_menus.h"
#include "vr/session_record.h"
#include "vr/tool_actions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

// The nonzero x and y of the cloud origin separate the session's local tip from the drawing's
// world coordinates: a point placed at the local origin is stored at (500, 600, 0).
struct ToolFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    LoadedOctree cloud;
    void SetUp() override
    {
        s.shared = &shared;
        s.handValid = {true, true};
        s.frameScale = 1.0f;
        s.cloudOrigin = {500, 600, 0};
        s.cloud = &cloud;
    }
    // One frame of buttons at time t.
    void frame(double t, const VrButtonSample& now)
    {
        // Time is passed in instead of read from a clock, so hold lengths are exact. The last
        // sample must move to prev before the new one is stored, or no press or release would be
        // seen; the rings then run before the button bindings.
        s.now = t;
        s.buttons.prev = s.buttons.now;
        s.buttons.now = now;
        runRadialMenus(s);
        dispatchButtons(s);
    }
    std::size_t queued()
    {
        std::lock_guard lock(shared.vrEditMutex);
        return shared.vrEdits.size();
    }
    std::size_t entityCount()
    {
        std::lock_guard lock(shared.stateMutex);
        return shared.drawing.entities.size();
    }
    // Places a point through action code 1 directly, without a button press or the snapping step,
    // so the committed points are exactly those given.
    void place(const glm::vec3& p) { s.tipWorld[1] = p, vrToolStep(s, 1, 1); }
};

TEST_F(ToolFixture, TapsFireAtThePressOrAtAShortReleaseAndHoldsAtHalfASecond)
{
    VrButtonSample up, grip;
    grip.grip[1] = true;  // right grip: tap "Toggle menu", hold "Recenter"
    frame(0.0, grip);
    // Still held at 0.3 s: a binding that also has a hold cannot fire yet, since it is not known
    // which of the two is meant.
    frame(0.3, grip);
    EXPECT_FALSE(s.handMenuOpen);
    frame(0.31, up);
    EXPECT_TRUE(s.handMenuOpen) << "a 0.3 s press taps at its release";
    EXPECT_FALSE(s.recenterPending);

    frame(1.0, grip);
    frame(1.49, grip);
    EXPECT_FALSE(s.recenterPending);
    // 1.5 - 1.0 is exactly 0.5 in a double, so this checks that the limit itself counts as a hold;
    // the frame before it was at 0.49 s.
    frame(1.5, grip);
    EXPECT_TRUE(s.recenterPending) << "the hold fires at 0.5 s";
    frame(1.7, grip);
    // The tap toggles the menu, so a tap fired here by mistake would have closed it.
    frame(1.71, up);
    EXPECT_TRUE(s.handMenuOpen) << "a held press fires nothing at its release";

    s.handMenuOpen = false;
    // Without a hold there is nothing to wait for. The tool goes from 0 to 1 at once, and neither
    // the second spent holding nor the release moves it on to 2.
    shared.buttonTap[4].store(5);  // left X: "Cycle tool", no hold
    VrButtonSample x;
    x.faceA[0] = true;
    frame(2.0, x);
    EXPECT_EQ(shared.drawTool.load(), 1) << "a tap-only binding fires at the press";
    frame(3.0, x);
    frame(3.1, up);
    EXPECT_EQ(shared.drawTool.load(), 1);
}

TEST_F(ToolFixture, TheRightBButtonIgnoresItsBindingAndTheTriggerPlacesOnRelease)
{
    // Action 5 would cycle the drawing tool if the binding were honoured; drawTool staying at 0
    // shows that it is not.
    shared.buttonTap[11].store(5);
    VrButtonSample up, b;
    b.faceB[1] = true;
    frame(0.0, b);
    EXPECT_EQ(s.radial.openRadial, VrRadial::Extras);
    EXPECT_EQ(shared.drawTool.load(), 0);
    // The button has to be seen up between two presses, otherwise the second one is no new press.
    // That second press closes the ring again.
    frame(0.1, up);
    frame(0.2, b);
    EXPECT_EQ(s.radial.openRadial, VrRadial::None);
    frame(0.3, up);
    // While point selection is on, the same button switches between adding and removing instead of
    // opening the ring.
    shared.ptSelMode.store(1);
    frame(0.4, b);
    EXPECT_TRUE(shared.ptSelErase.load());
    EXPECT_EQ(s.hudToast, "Point select: REMOVE");
    shared.ptSelMode.store(0);
    frame(0.5, up);

    VrButtonSample trigger;
    trigger.trigger[1] = true;
    s.tipWorld[1] = {1, 2, 3};
    frame(1.0, trigger);
    // Waiting for the release lets the user still adjust the tip while the trigger is down.
    EXPECT_TRUE(s.snap.placedPoints.empty()) << "nothing is placed at the press";
    frame(1.2, up);
    ASSERT_EQ(s.snap.placedPoints.size(), 1u);
    EXPECT_EQ(s.snap.placedPoints[0], glm::vec3(1, 2, 3));
    s.handMenuOpen = true;
    frame(1.3, trigger);
    frame(1.4, up);
    EXPECT_EQ(s.snap.placedPoints.size(), 1u) << "a release with the hand menu open places nothing";
}

TEST_F(ToolFixture, ActionCodesCycleAndUnknownCodesOnlyShowNone)
{
    // The last tool wraps round to the first; the ortho mode below does the same from 2 to 0.
    shared.drawTool.store(9);
    vrToolStep(s, 5, 1);
    EXPECT_EQ(shared.drawTool.load(), 0);
    shared.orthoMode.store(2);
    vrToolStep(s, 13, 1);
    EXPECT_EQ(shared.orthoMode.load(), 0);
    vrToolStep(s, 6, 1);
    EXPECT_EQ(shared.drawColor.load(), 0x4285F4u) << "the first Cycle color gives the second colour";
    // Remembered so that the unknown code 21 can be shown to change no counted state: it sets the
    // toast and leaves the edit counter and the tool alone.
    const std::uint64_t edits = shared.editCounter.load();
    vrToolStep(s, 21, 1);
    EXPECT_EQ(s.hudToast, "None");
    EXPECT_EQ(shared.editCounter.load(), edits);
    EXPECT_EQ(shared.drawTool.load(), 0);
}

TEST_F(ToolFixture, AWorkPlaneNeedsEightSelectedPointsAndItsNormalPointsUp)
{
    // Points on the plane z = 2 + 0.1 x, listed so that the fit could come out pointing down.
    for (int i = 0; i < 8; ++i) {
        const float x = float(i % 4), y = float(i / 4);
        cloud.points.push_back(OctPoint{x, y, 2 + 0.1f * x, 0, 0, 0, 255});
    }
    // Selected like the others but not finite. Without point 0 the mask still marks eight entries,
    // yet only seven can be used, so counting the mask alone would wrongly allow the plane.
    cloud.points.push_back(OctPoint{std::nanf(""), 0, 0, 0, 0, 0, 255});
    // One entry for each cloud point, in the cloud's order.
    shared.pointSelectionMask.assign(cloud.points.size(), 1);
    shared.pointSelectionMask[0] = 0;
    vrToolStep(s, 14, 1);
    EXPECT_FALSE(s.plane.workPlaneActive) << "7 usable selected points (the NaN point does not count)";
    EXPECT_EQ(s.hudToast, "PLAN: select cloud points first (left-trigger SELECT radial)");
    shared.pointSelectionMask[0] = 1;
    vrToolStep(s, 14, 1);
    ASSERT_TRUE(s.plane.workPlaneActive);
    // The plane rises by 0.1 per unit of x, so its upward unit normal has z = cos(atan(0.1)),
    // about 0.995. A normal fitted the other way round would give -0.995 and fail.
    EXPECT_GT(s.plane.workPlaneNormal.z, 0.99f * std::cos(std::atan(0.1f)));
    EXPECT_EQ(s.hudToast, "Work plane set (8 selected pts)");
    EXPECT_TRUE(shared.vrPlaneFromView.load());
    // The same action switches an active plane off, even though the points are still selected.
    vrToolStep(s, 14, 1);
    EXPECT_FALSE(s.plane.workPlaneActive);
    EXPECT_EQ(s.hudToast, "Work plane: OFF");
    // With z at zero the sign of y decides, and with y at zero too that of x, so vertical planes
    // also get a repeatable direction.
    EXPECT_EQ(orientPlaneNormal({0, -1, 0}), glm::vec3(0, 1, 0));
    EXPECT_EQ(orientPlaneNormal({-1, 0, 0}), glm::vec3(1, 0, 0));
}

TEST_F(ToolFixture, ContinuousLinesChainAndClosePolygonClosesTheChain)
{
    vrToolStep(s, 10, 1);
    EXPECT_EQ(s.hudToast, "Continuous: ON");
    place({0, 0, 0});
    place({1, 0, 0});
    place({1, 1, 0});
    EXPECT_EQ(entityCount(), 2u);
    EXPECT_EQ(queued(), 2u) << "each line is one undo step";
    // The end of the last line stays behind as the start of the next one. That is why three points
    // give two lines, and the count mirrored in the shared state is 1.
    ASSERT_EQ(s.snap.placedPoints.size(), 1u);
    EXPECT_EQ(shared.vrPlacedPointCount.load(), 1);
    // Closing adds the line from (1, 1, 0) back to the first point, although that point is no
    // longer among the placed ones; the chain remembers its start separately.
    vrToolStep(s, 16, 1);
    EXPECT_EQ(entityCount(), 3u);
    EXPECT_TRUE(s.snap.placedPoints.empty());
    std::lock_guard lock(shared.stateMutex);
    EXPECT_NEAR(shared.lines.back().b.x, 500.0, 1e-9) << "back to the chain's first point";
    EXPECT_NEAR(shared.lines.back().b.y, 600.0, 1e-9);
}

TEST_F(ToolFixture, ShapesCommitWhenTheyHaveTheirPointsAndARefusedShapeRecordsNothing)
{
    // The last three columns are what must exist after the points are placed: entities, undo steps
    // and dimensions. Points and dimensions record a step without adding an entity. The polyline
    // ends because its last point is 0.01 from the one before; the spline's last point repeats
    // exactly.
    struct Case {
        const char* what;
        int tool;
        std::vector<glm::vec3> points;
        std::size_t entities, steps, dimensions;
    } cases[] = {
        {"line", 0, {{0, 0, 0}, {1, 0, 0}}, 1, 1, 0},
        {"rectangle", 1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, 1, 0},
        {"circle through three points", 2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 1, 1, 0},
        {"collinear circle: consumed, refused", 2, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 0, 0},
        {"circle by centre and radius", 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, 1, 0},
        {"arc", 4, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 1, 1, 0},
        {"dimension: its own step, no entity", 5, {{0, 0, 0}, {2, 0, 0}}, 0, 1, 1},
        {"polyline finished by a repeated point", 6, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1.01f, 0}}, 1, 1, 0},
        {"spline finished by a repeated point", 7, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 0}}, 1, 1, 0},
        {"point", 9, {{3, 3, 3}}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // New shared state for each row, so the counts start from zero. The session itself is
        // reused.
        VrShared fresh;
        s.shared = &fresh;
        fresh.drawTool.store(c.tool);
        fresh.orthoMode.store(1);
        for (const glm::vec3& p : c.points) place(p);
        std::lock_guard lock(fresh.stateMutex);
        EXPECT_EQ(fresh.drawing.entities.size(), c.entities) << c.what;
        EXPECT_EQ(fresh.vrEdits.size(), c.steps) << c.what;
        if (c.steps) { EXPECT_EQ(fresh.vrEdits[0].kind, c.tool == 5 ? 1 : 0) << c.what; }
        EXPECT_EQ(fresh.dimensions.size(), c.dimensions) << c.what;
        // Placed points live in the session, not in the fresh state. Any left over, for instance
        // after the refused circle, would count towards the next row's shape.
        EXPECT_TRUE(s.snap.placedPoints.empty()) << c.what;
        // Ortho starts at 1 and is switched off once a shape has used up its points, the refused
        // circle included. Polylines, splines and single points keep it.
        EXPECT_EQ(fresh.orthoMode.load(), c.tool == 6 || c.tool == 7 || c.tool == 9 ? 1 : 0) << c.what;
    }
    // The session still points at the last row's state, which is gone by now, so it goes back to
    // the fixture's own.
    s.shared = &shared;
}

TEST_F(ToolFixture, SelectLinePicksAPointThenALineThenAFaceThenClears)
{
    VrEditContext context{shared, s.vrLineSel, s.cloudOrigin};
    commitShape(context, 9, {{5, 5, 0}});
    commitSegmentsAsLines(context, {{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0)}, {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)},
                                    {glm::vec3(0, 1, 0), glm::vec3(0, 0, 0)}, {glm::vec3(3, 0, 0), glm::vec3(4, 0, 0)}});
    s.vrLineSel = {0, 1, 2};
    EXPECT_EQ(vrCreateFace(s), "Face created (3 vertices)");
    EXPECT_EQ(entityCount(), 4u) << "every edge was a line already";
    // One step for the point, one for all four lines together and one for the face.
    EXPECT_EQ(queued(), 3u);
    {
        std::lock_guard lock(shared.vrEditMutex);
        // A face step carries the face lists from before and after, so undo can go back to none
        // and redo to one.
        EXPECT_TRUE(shared.vrEdits.back().hasFaces);
        EXPECT_EQ(shared.vrEdits.back().facesBefore.size(), 0u);
        EXPECT_EQ(shared.vrEdits.back().facesAfter.size(), 1u);
    }
    s.vrLineSel.clear();

    s.tipWorld[1] = {5.01f, 5, 0};
    vrToolStep(s, 15, 1);
    EXPECT_EQ(s.hudToast, "Point selected (grab its sphere to move it)");
    EXPECT_EQ(s.vrSelectedPointIds.size(), 1u);
    s.tipWorld[1] = {3.5f, 0.05f, 0};
    vrToolStep(s, 15, 1);
    EXPECT_EQ(s.vrLineSel, std::vector<std::int32_t>{3});
    s.tipWorld[1] = {0.25f, 0.25f, 0.02f};
    vrToolStep(s, 15, 1);
    EXPECT_EQ(s.hudToast, "Face selected (3 lines)");
    EXPECT_EQ(s.vrLineSel.size(), 3u);
    s.tipWorld[1] = {20, 20, 20};
    vrToolStep(s, 15, 1);
    EXPECT_EQ(s.hudToast, "Selection cleared");
    EXPECT_TRUE(s.vrLineSel.empty());
    EXPECT_TRUE(s.vrSelectedPointIds.empty());
    vrToolStep(s, 15, 1);
    EXPECT_EQ(s.hudToast, "Select line") << "nothing to clear: only the action's name";

    s.tipWorld[1] = {0.5f, 0.01f, 0};
    vrToolStep(s, 18, 1);
    EXPECT_EQ(s.vrLineSel, (std::vector<std::int32_t>{0, 1, 2})) << "flooded by shared ends, the far line left out";
}

TEST_F(ToolFixture, EveryRingEntryIsReachedFromTheStick)
{
    // A fully pushed stick at the middle of a sector. Sector 0 is (0, 1), straight up, and the
    // numbers grow towards +x: sector 2 of 8 is (1, 0).
    auto stickAt = [](int sector, int n) {
        const float a = 6.2831853f * float(sector) / float(n);
        VrButtonSample b;
        b.leftStickActive = true;
        b.leftStick = {std::sin(a), std::cos(a)};
        return b;
    };
    double t = 0;
    for (int sector = 0; sector < 9; ++sector) {
        VrButtonSample press = stickAt(sector, 9);
        press.grip[0] = true;
        // The grip opens the ring while the stick is already pushed. The next frame lets go of the
        // grip with the stick still in place, and that release commits the sector.
        frame(t += 1, press);
        EXPECT_EQ(s.radial.openRadial, VrRadial::Tool);
        frame(t += 0.1, stickAt(sector, 9));
        // The ninth entry stands for tool 9, so tool 8 cannot be reached from this ring.
        EXPECT_EQ(shared.drawTool.load(), sector == 8 ? 9 : sector) << sector;
        EXPECT_TRUE(radialHoldsLeftStick(s)) << "the stick keeps off flying just after a commit";
    }
    // Sector 0 comes last in the table because it switches selection off, leaving no mode active
    // for the checks that follow.
    const struct {
        int sector;
        const char* toast;
    } select[] = {{1, "Point select: SPHERE brush"}, {2, "Point select: CUBE brush"}, {3, "Point select: PYRAMID brush"},
                  {4, "Point select: BOX (drag two corners)"}, {5, "Point select: REMOVE"},
                  {6, "Deleting selected points"}, {7, "Point selection cleared"}, {0, "Point select: off"}};
    for (const auto& e : select) {
        VrButtonSample press = stickAt(e.sector, 8);
        press.trigger[0] = true;
        frame(t += 1, press);
        frame(t += 0.1, stickAt(e.sector, 8));
        EXPECT_EQ(s.hudToast, e.toast);
    }
    EXPECT_EQ(shared.reqDeleteSelectedPoints.load(), 1u);

    // SNAP: pushing past 0.85 flips one bit; the next flip needs the stick back under 0.5.
    shared.snapMode.store(1);
    VrButtonSample x;
    x.faceA[0] = true;
    frame(t += 1, x);
    EXPECT_EQ(s.radial.openRadial, VrRadial::Snap);
    // Sector 3 toggles bit 2, taking the mode from 1 to 3. Sector 4 later toggles bit 4 and gives
    // 7, and sector 0 clears them all.
    frame(t += 0.1, stickAt(3, 6));
    EXPECT_EQ(shared.snapMode.load(), 3);
    EXPECT_EQ(s.hudToast, "Snap Line: ON");
    frame(t += 0.1, stickAt(4, 6));
    EXPECT_EQ(shared.snapMode.load(), 3) << "not re-armed";
    // A centred stick re-arms the ring, so the same push to sector 4 that was ignored before now
    // counts.
    frame(t += 0.1, VrButtonSample{});
    frame(t += 0.1, stickAt(4, 6));
    EXPECT_EQ(shared.snapMode.load(), 7);
    frame(t += 0.1, VrButtonSample{});
    frame(t += 0.1, stickAt(0, 6));
    EXPECT_EQ(shared.snapMode.load(), 0);
    EXPECT_EQ(s.radial.openRadial, VrRadial::Snap) << "the SNAP ring stays open";
    frame(t += 0.1, x);
    EXPECT_EQ(s.radial.openRadial, VrRadial::None);

    // HUD: ORT-L and PLAN; a stick push commits and closes.
    VrButtonSample y;
    y.faceB[0] = true;
    // The request is a counter, so the check compares with this value and also catches a push that
    // commits twice.
    const std::uint64_t toggles = shared.planToggleRequests.load();
    for (int sector : {2, 4}) {
        frame(t += 1, y);
        // Letting go of the button leaves this ring open; the stick push in the next frame is what
        // commits.
        frame(t += 0.1, VrButtonSample{});
        frame(t += 0.1, stickAt(sector, 7));
        EXPECT_EQ(s.radial.openRadial, VrRadial::None);
    }
    EXPECT_EQ(shared.orthoMode.load(), 1);
    EXPECT_EQ(shared.planToggleRequests.load(), toggles + 1);
}

}  // namespace
}  // namespace zelt
