// The cloud transform tool's state machine against a recording fake: a rotate started by a click is not set by
// that click's release, a Ctrl drag on an arrow moves the pivot and not the cloud (Esc puts it back), axis
// keys restart the gesture and toggle back to the free move, a locked Transform refuses, set pivot names its
// pivot with the first unused number; the idle clicks go, in order, to a named pivot, the gizmo centre, the armed
// gizmo's handles and another cloud's hub (Shift adds it to the clouds selected together); the gizmo's screen
// geometry and its handle hit test.
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include "app/view/tools/cloud_gizmo.h"
#include "app/view/tools/gizmo_geometry.h"

namespace zelt {
namespace {

// Stands in for the view that the tool talks to. Queries answer from the public fields, which a
// test sets between frames, or with fixed values. Calls that act on the cloud, the pivot or the
// gesture append a line to `calls`, so a test can compare their order as well as their presence.
// Picking a pivot point and toggling a cloud leave no line there; they show in `pivotNames` and
// `together`.
struct Fake : CloudGizmoServices {
    bool locked = false, pickFound = true, pivots = false;
    // -1 means nothing under the pointer. `handle` starts at 0, which is a real handle, so a test
    // with an armed gizmo that wants its clicks to pass the handles by must set it to -1 first.
    int handle = 0, namedPivot = -1, otherHub = -1, anyHub = -1;
    std::set<int> together{0};
    std::vector<std::string> calls;
    std::string status;
    std::vector<std::string> pivotNames;
    bool hasCurrentCloud() override { return true; }
    bool transformLocked() override { return locked; }
    bool cloudShown() override { return true; }
    bool drawingSelectionEmpty() override { return true; }
    bool pivotsShown() override { return pivots; }
    int cloudsSelectedTogether() override { return 1; }
    bool pickCloudPoint(const glm::vec2&, glm::dvec3& world) override
    {
        world = {1, 2, 3};
        return pickFound;
    }
    std::string addPivotAtPoint(const glm::dvec3&) override
    {
        // The name is worked out before it is stored, so the first call on an empty list gives
        // "Pivot 1".
        pivotNames.push_back(nextPivotName(pivotNames));
        return pivotNames.back();
    }
    // One centre at pixel (100, 100). Its label is the text that the rotate prompt repeats.
    std::vector<RotateCentre> rotateCentres() override { return {{{0, 0, 0}, {100, 100}, "the cloud centre"}}; }
    bool turnStart(const glm::vec2&, const glm::dvec3&, glm::dvec3& start) override
    {
        // A fixed point whatever the pointer or centre, so the test can recognise it again in the
        // state's `start`.
        start = {5, 0, 0};
        return true;
    }
    bool projectToScreen(const glm::dvec3&, glm::vec2& s) override
    {
        // Any world point lands on (100, 100), the same pixel as the rotate centre, which makes
        // pixel distances in the tests easy to read.
        s = {100, 100};
        return true;
    }
    int gizmoHandleAt(const glm::vec2&) override { return handle; }
    // An exact match, with no tolerance: a click at (100, 100) is on the centre and one at (101,
    // 100) is not.
    bool onGizmoCentre(const glm::vec2& m) override { return m == glm::vec2(100, 100); }
    void beginGesture(int mode, const glm::dvec3*) override { calls.push_back("begin " + std::to_string(mode)); }
    bool gestureStep(int kind, int axis, const glm::vec2&, bool) override
    {
        calls.push_back("step " + std::to_string(kind) + " " + std::to_string(axis));
        return true;
    }
    void endGesture(bool cancel) override { calls.push_back(cancel ? "cancel" : "set"); }
    void savePivot() override { calls.push_back("save pivot"); }
    void movePivotOnly(int axis, const glm::vec2&, bool) override { calls.push_back("pivot " + std::to_string(axis)); }
    void restorePivot() override { calls.push_back("restore pivot"); }
    int namedPivotAt(const glm::vec2&) override { return namedPivot; }
    std::string activatePivot(int index) override
    {
        calls.push_back("activate " + std::to_string(index));
        return "Mast";
    }
    int otherCloudHubAt(const glm::vec2&) override { return otherHub; }
    int cloudHubAt(const glm::vec2&) override { return anyHub; }
    int toggleSelectedTogether(int slot) override
    {
        // erase returns 0 when the slot was absent, and then it is added. From {0}, toggling 2
        // gives {0, 2} and the count 2; toggling it again gives {0} and 1. Slot 0 is put back
        // afterwards, so the set is never empty.
        if (!together.erase(slot)) together.insert(slot);
        together.insert(0);
        return int(together.size());
    }
    std::string selectCloudByHub(int slot) override
    {
        calls.push_back("select " + std::to_string(slot));
        return "barn.las";
    }
    void setStatus(const std::string& text) override { status = text; }
};

// One frame's input with just the pointer placed. Buttons and keys keep their defaults, so a test
// switches on what that frame should see.
CloudGizmoInput at(float x, float y)
{
    CloudGizmoInput in;
    in.mouse = {x, y};
    return in;
}

TEST(CloudGizmo, ARotateStartedByAClickIsSetByTheNextRelease)
{
    Fake f;
    CloudGizmoState st;
    CloudGizmoInput r = at(300, 300);
    r.r = true;
    runCloudGizmo(st, r, f);
    EXPECT_TRUE(st.rotatePickCentre);
    // Five pixels from the centre at (100, 100), near enough to choose it.
    CloudGizmoInput click = at(104, 103);
    click.leftClick = true;
    runCloudGizmo(st, click, f);
    EXPECT_TRUE(st.rotatePickStart);
    EXPECT_EQ(f.status, "Rotate about the cloud centre: now click where the turn starts -- any point, on a cloud or not (Esc cancels)");
    // Three pixels from the projected centre. This click is refused and the tool goes on waiting
    // for a start; the next one, 100 pixels away, is accepted.
    CloudGizmoInput tooClose = at(103, 100);
    tooClose.leftClick = true;
    runCloudGizmo(st, tooClose, f);
    EXPECT_TRUE(st.rotatePickStart) << f.status;
    CloudGizmoInput start = at(200, 100);
    start.leftClick = true;
    runCloudGizmo(st, start, f);
    EXPECT_EQ(st.mode, 2);
    EXPECT_EQ(st.start, glm::dvec3(5, 0, 0));
    // The same input is sent twice. First it is the button coming up from the click that began the
    // turn, and mode stays 2. Sent again after a frame with the pointer moved, it sets the turn.
    CloudGizmoInput release = at(200, 100);
    release.leftRelease = true;
    runCloudGizmo(st, release, f);
    EXPECT_EQ(st.mode, 2) << "the release of the starting click does not set the turn";
    runCloudGizmo(st, at(220, 130), f);
    runCloudGizmo(st, release, f);
    EXPECT_EQ(st.mode, 0);
    EXPECT_EQ(f.status, "Cloud transform: set");
    EXPECT_EQ(f.calls, (std::vector<std::string>{"begin 2", "step 2 2", "step 2 2", "set"}));
}

TEST(CloudGizmo, ACtrlDragOnAnArrowMovesOnlyThePivotAndEscPutsItBack)
{
    // Both endings of the same drag, with a new fake and state per pass so that neither the
    // recorded calls nor the latched flags carry over.
    for (bool escape : {false, true}) {
        Fake f;
        CloudGizmoState st;
        st.armed = true;
        f.handle = 1;
        CloudGizmoInput press = at(150, 100);
        press.leftClick = press.leftDown = press.ctrl = true;
        runCloudGizmo(st, press, f);
        EXPECT_TRUE(st.ctrlMovesPivot);
        EXPECT_EQ(f.status, "Ctrl: moving the PIVOT along the axis -- the cloud stays");
        // Ctrl is not held in this frame, yet the drag still moves the pivot: the choice is made
        // at the press and kept in `ctrlMovesPivot` until the drag ends.
        CloudGizmoInput drag = at(150, 140);
        drag.leftDown = true;
        runCloudGizmo(st, drag, f);
        CloudGizmoInput end = at(150, 140);
        if (escape) end.escape = true;
        else end.leftRelease = true;
        runCloudGizmo(st, end, f);
        EXPECT_EQ(st.handle, -1);
        EXPECT_FALSE(st.ctrlMovesPivot);
        // The pivot is saved before the gesture begins, so Esc has something to restore. The
        // restore comes before the gesture's cancel. A release leaves the pivot where it was
        // dragged.
        const std::vector<std::string> expected =
            escape ? std::vector<std::string>{"save pivot", "begin 1", "pivot 1", "restore pivot", "cancel"}
                   : std::vector<std::string>{"save pivot", "begin 1", "pivot 1", "set"};
        EXPECT_EQ(f.calls, expected) << "no gesture step moves the cloud";
        if (!escape) {
            EXPECT_EQ(f.status, "Pivot moved (the cloud stayed)");
        }
    }
    // Without Ctrl the arrow moves the cloud along its axis.
    Fake f;
    CloudGizmoState st;
    st.armed = true;
    f.handle = 2;
    CloudGizmoInput press = at(150, 100);
    press.leftClick = press.leftDown = true;
    runCloudGizmo(st, press, f);
    // The first frame takes the handle and begins the gesture; a further frame with the button
    // down is needed before the cloud steps. Handle 2 gives kind 1 on axis 2.
    runCloudGizmo(st, press, f);
    EXPECT_EQ(f.calls.back(), "step 1 2");
}

TEST(CloudGizmo, AxisKeysRestartAndToggleBackToTheFreeMove)
{
    Fake f;
    CloudGizmoState st;
    CloudGizmoInput g = at(10, 10);
    g.g = true;
    runCloudGizmo(st, g, f);
    EXPECT_EQ(st.mode, 1);
    EXPECT_EQ(f.status, "Move cloud: X / Y / Z lock an axis, hold Alt for fine motion, click or Enter sets, Esc cancels");
    CloudGizmoInput x = at(12, 10);
    x.x = true;
    runCloudGizmo(st, x, f);
    EXPECT_EQ(st.axis, 0);
    // The same key again releases the lock: axis goes from 0 back to -1, the free move.
    runCloudGizmo(st, x, f);
    EXPECT_EQ(st.axis, -1);
    CloudGizmoInput enter = at(12, 10);
    enter.enter = true;
    runCloudGizmo(st, enter, f);
    // Three begins: one for G and one for each press of X, since changing the axis starts the
    // gesture afresh. With X locked the step is kind 1 on axis 0; in the free move it is kind 4
    // with axis 2. Enter ends it with "set".
    EXPECT_EQ(f.calls, (std::vector<std::string>{"begin 1", "begin 1", "step 1 0", "begin 1", "step 4 2", "set"}));
    // Esc and a right click cancel.
    CloudGizmoInput s = at(10, 10);
    s.s = true;
    // The scale is started with the gizmo armed, and S then gives mode 3.
    st.armed = true;
    runCloudGizmo(st, s, f);
    EXPECT_EQ(st.mode, 3);
    CloudGizmoInput right = at(10, 10);
    right.rightClick = true;
    runCloudGizmo(st, right, f);
    EXPECT_EQ(st.mode, 0);
    EXPECT_EQ(f.calls.back(), "cancel");
}

TEST(CloudGizmo, ALockedTransformRefusesAndSetPivotStillWorks)
{
    Fake f;
    f.locked = true;
    CloudGizmoState st;
    CloudGizmoInput g = at(10, 10);
    g.g = true;
    runCloudGizmo(st, g, f);
    EXPECT_EQ(st.mode, 0);
    EXPECT_EQ(f.status, kTransformLockedText);
    CloudGizmoInput r = at(10, 10);
    r.r = true;
    f.status.clear();
    runCloudGizmo(st, r, f);
    EXPECT_FALSE(st.rotatePickCentre) << "R does not count on a locked cloud without the gizmo";
    // Placing a pivot leaves the cloud where it is, so the lock does not stop it. The status still
    // reminds the user to unlock before transforming.
    st.setPivotArmed = true;
    CloudGizmoInput click = at(40, 40);
    click.leftClick = true;
    runCloudGizmo(st, click, f);
    EXPECT_TRUE(st.armed);
    EXPECT_EQ(f.status, "Pivot 'Pivot 1' set and armed -- G moves, R rotates, S scales the cloud (unlock the Transform first)");
    // A click that finds no cloud point keeps set pivot waiting, so the user can click again; Esc
    // is what ends it here.
    f.pickFound = false;
    st.setPivotArmed = true;
    runCloudGizmo(st, click, f);
    EXPECT_TRUE(st.setPivotArmed);
    EXPECT_EQ(f.status, "Set pivot: no cloud point under the cursor");
    CloudGizmoInput esc = at(40, 40);
    esc.escape = true;
    runCloudGizmo(st, esc, f);
    EXPECT_FALSE(st.setPivotArmed);
    EXPECT_EQ(f.status, "Set pivot: cancelled");
    // Clicking the gizmo centre arms and releases it.
    f.locked = false;
    // The gizmo is still armed from the pivot set above; neither the missed pick nor Esc released
    // it, so this click on the centre turns it off. The fake also reports handle 0 here, which
    // shows that the centre is asked before the handles.
    CloudGizmoInput centre = at(100, 100);
    centre.leftClick = true;
    runCloudGizmo(st, centre, f);
    EXPECT_FALSE(st.armed);
    EXPECT_EQ(f.status, "Pivot gizmo released");
}

TEST(CloudGizmo, IdleClicksGoToANamedPivotTheCentreTheHandlesThenAnotherCloudsHub)
{
    Fake f;
    f.pivots = true;
    f.handle = -1;
    CloudGizmoState st;
    CloudGizmoInput click = at(40, 40);
    click.leftClick = true;
    // A named pivot and another cloud's hub are both under the pointer, and the pivot takes the
    // click. `otherHub` stays 2 for the rest of the test.
    f.namedPivot = 1;
    f.otherHub = 2;
    EXPECT_TRUE(runCloudGizmo(st, click, f));
    EXPECT_TRUE(st.armed);
    EXPECT_EQ(f.status, "Pivot 'Mast' active (gizmo armed)");
    // The armed gizmo's handles come before another cloud's hub.
    f.namedPivot = -1;
    f.handle = 4;
    EXPECT_TRUE(runCloudGizmo(st, click, f));
    EXPECT_EQ(st.handle, 4);
    EXPECT_EQ(f.calls.back(), "begin 2") << "a ring turns the cloud";
    // The ring's turn is still in progress, so a new state is needed to get back to idle clicks.
    st = CloudGizmoState{};
    st.armed = true;
    f.handle = -1;
    CloudGizmoInput shift = click;
    shift.shift = true;
    EXPECT_TRUE(runCloudGizmo(st, shift, f));
    EXPECT_EQ(f.status, "2 clouds selected (Shift+click on a pivot adds or removes one)");
    EXPECT_TRUE(st.armed) << "a Shift+click keeps the gizmo";
    EXPECT_TRUE(runCloudGizmo(st, shift, f));
    EXPECT_EQ(f.status, "1 clouds selected (Shift+click on a pivot adds or removes one)");
    // Without Shift the hub's cloud becomes the current one instead of joining the selection.
    EXPECT_TRUE(runCloudGizmo(st, click, f));
    EXPECT_FALSE(st.armed) << "another cloud chosen by its hub disarms the gizmo";
    EXPECT_EQ(f.calls.back(), "select 2");
    EXPECT_EQ(f.status, "Selected barn.las (its cloud centre pivot)");
    // With pivot points hidden neither pivots nor hubs take the click.
    f.pivots = false;
    // The hub is still reported under the pointer, so the false result comes from `pivots` alone.
    // The return value tells whether the tool took the click.
    EXPECT_FALSE(runCloudGizmo(st, click, f));
}

// The pivot under the pointer marks its cloud (and the frame) for the Layers panel, whatever the tool does with
// the frame; with pivot points hidden nothing is marked.
TEST(CloudGizmo, ThePivotUnderThePointerMarksItsCloudForTheLayersPanel)
{
    Fake f;
    f.handle = -1;
    CloudGizmoState st;
    CloudGizmoInput hover = at(40, 40);
    // The frame number is stored with the mark, so a reader can tell a fresh mark from an old one
    // by comparing it with the current frame.
    hover.frame = 7;
    f.anyHub = 2;
    runCloudGizmo(st, hover, f);
    EXPECT_EQ(st.pointedCloud, -1) << "pivot points hidden";
    f.pivots = true;
    runCloudGizmo(st, hover, f);
    EXPECT_EQ(st.pointedCloud, 2);
    EXPECT_EQ(st.pointedFrame, 7);
    // An armed set pivot does not stop the marking, and slot 0, the current cloud, is marked like
    // another.
    st.setPivotArmed = true;
    f.anyHub = 0;
    hover.frame = 8;
    runCloudGizmo(st, hover, f);
    EXPECT_EQ(st.pointedCloud, 0) << "the current cloud's own pivot, while set pivot runs";
    EXPECT_EQ(st.pointedFrame, 8);
    f.anyHub = -1;
    hover.frame = 9;
    runCloudGizmo(st, hover, f);
    // The frame is now 9 but the mark keeps 8: a miss does not refresh it.
    EXPECT_EQ(st.pointedFrame, 8) << "off every pivot the mark grows old (the panel outlines a fresh one only)";
}

TEST(CloudGizmo, TheGizmoGeometryAndItsHandles)
{
    // A camera 10 m in front of the origin looking at it, 800 x 600 pixels.
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 800.0f / 600.0f, 0.1f, 100.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0));
    const std::array<glm::vec3, 3> axes{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    const GizmoGeometry g = gizmoScreenGeometry(projection * view, 800, 600, glm::vec3(0), axes, 20.0f);
    ASSERT_TRUE(g.valid);
    EXPECT_NEAR(g.centre.x, 400.0f, 0.01f);
    EXPECT_NEAR(g.centre.y, 300.0f, 0.01f);
    // The size is 0.075 x 20 = 1.5 m: at 10 m with a 60 degree view that is 1.5 / 5.77 of half the height.
    const float pixels = 1.5f / (10.0f * std::tan(glm::radians(30.0f))) * 300.0f;
    EXPECT_NEAR(g.tip[0].x - g.centre.x, pixels, 0.5f);
    // The absolute value leaves open whether screen y grows up or down.
    EXPECT_NEAR(std::abs(g.tip[1].y - g.centre.y), pixels, 0.5f);
    EXPECT_NEAR(g.cube[0].x - g.centre.x, 1.3f * pixels, 0.5f);
    // The Z ring lies in the screen's plane; the Y ring is seen edge on.
    EXPECT_NEAR(g.ring[2][0].x - g.centre.x, 0.85f * pixels, 0.5f);
    EXPECT_EQ(gizmoHandleAt(g, g.cube[0], true), 6);
    EXPECT_EQ(gizmoHandleAt(g, g.cube[0], false), -1) << "without the cubes nothing lies past the tips";
    // Two pixels short of the tip and five to the side still counts as the X arrow. Arrows are
    // numbered by axis from 0, the Z ring is 5 and the X cube is 6.
    EXPECT_EQ(gizmoHandleAt(g, g.tip[0] + glm::vec2(-2, 5), false), 0);
    EXPECT_EQ(gizmoHandleAt(g, (g.centre + g.tip[1]) * 0.5f + glm::vec2(6, 0), false), 1);
    // A point on the Z ring at 45 degrees, about 47 pixels along both x and y and so well away
    // from the arrows, then moved some 4 pixels outwards.
    EXPECT_EQ(gizmoHandleAt(g, glm::vec2(g.centre.x + 0.85f * pixels * 0.7071f, g.centre.y + 0.85f * pixels * 0.7071f) +
                                   glm::vec2(3, 3), false),
              5);
    EXPECT_EQ(gizmoHandleAt(g, g.centre + glm::vec2(200, 200), true), -1);
    // The size never falls below 0.25 m; a centre behind the eye gives no gizmo.
    const GizmoGeometry near = gizmoScreenGeometry(projection * view, 800, 600, glm::vec3(0), axes, 0.1f);
    EXPECT_NEAR(near.tip[0].x - near.centre.x, 0.25f / (10.0f * std::tan(glm::radians(30.0f))) * 300.0f, 0.5f);
    // The eye is at z = 10 looking towards negative z, so z = 20 is 10 m behind it.
    EXPECT_FALSE(gizmoScreenGeometry(projection * view, 800, 600, glm::vec3(0, 0, 20), axes, 20.0f).valid);
}

// The number comes from the gaps in the names, not from the length of the list. For {"Pivot 2"},
// length plus one would give "Pivot 2" again; for {"Pivot 1", "Pivot 3"} it would give "Pivot 3".
// Both are taken.
TEST(CloudGizmo, PivotNamesTakeTheFirstUnusedNumber)
{
    EXPECT_EQ(nextPivotName({}), "Pivot 1");
    EXPECT_EQ(nextPivotName({"Pivot 1", "Pivot 2"}), "Pivot 3");
    EXPECT_EQ(nextPivotName({"Pivot 2"}), "Pivot 1") << "after removing the first of two";
    EXPECT_EQ(nextPivotName({"Pivot 1", "Pivot 3"}), "Pivot 2") << "never a name still in use";
    // "Mast" uses up no number, so three names still give 3 and not 4.
    EXPECT_EQ(nextPivotName({"Pivot 1", "Mast", "Pivot 2"}), "Pivot 3");
}

}  // namespace
}  // namespace zelt
