// The 3D view's shape tools against a recording fake: the combine-mode table, arming and its refusals, the key
// table (with Ctrl and the mesh edit mode), the box's four corners, the polygon's first-point rule, its
// double-click and right-click, the brush stroke's segments and its count on release, and the crop keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/view/tools/crop_tools.h"
#include "app/view/tools/selection_tools.h"

namespace zelt {
namespace {

// Drives the shape tools and the crop keys with hand-made key and mouse states, with no window or
// cloud behind them. Fake answers the tools' questions from plain fields and writes most of the
// actions they ask for as short texts into calls. A test sets those fields, passes one
// ShapeToolState through a run of events, then compares calls, lastPolygon and status. The state
// carries over between events, so their order matters: arm, press, hold, release. Status messages
// go to their own field and do not appear in calls.
struct Fake : ShapeToolServices {
    // The defaults describe a loaded, visible, unlocked cloud with nothing selected, so a test
    // sets just the field in which its case differs.
    bool loaded = true, usable = true, locked = false, pickAddOn = false, linesSelected = false, ruleReports = false;
    // Grows by 7 with each selectPoints call, whatever the mode. Brush strokes leave it alone,
    // which is why the brush test expects a count of 0.
    std::int64_t count = 0;
    // Kept in call order. Comparing the whole vector therefore also shows that no other recorded
    // service ran.
    std::vector<std::string> calls;
    // Written by applyCrop, selectPoints and selectDrawingInside. The crossing and surface-point
    // calls leave it as it was, so corners can't be compared after those.
    std::vector<glm::vec2> lastPolygon;
    // Holds the latest message only; a later setStatus replaces an earlier one.
    std::string status;
    bool cloudLoaded() override { return loaded; }
    bool cloudUsable() override { return usable; }
    bool cloudLayerLocked() override { return locked; }
    bool pickAdd() override { return pickAddOn; }
    bool drawingSelected() override { return linesSelected; }
    void applyCrop(const std::vector<glm::vec2>& p, bool inside) override
    {
        lastPolygon = p;
        calls.push_back(std::string("crop ") + (inside ? "inside" : "outside"));
    }
    // A true result tells the caller that a status text has already been written, and the tool
    // must then not cover it with its own count. With ruleReports set, the fake writes that text
    // and returns true.
    bool selectPoints(const std::vector<glm::vec2>& p, int mode) override
    {
        lastPolygon = p;
        calls.push_back("points " + std::to_string(mode));
        count += 7;
        if (ruleReports) status = "the rule's reason";
        return ruleReports;
    }
    // The corners are dropped; a crossing is checked by its mode alone.
    void selectDrawingCrossing(const glm::vec2&, const glm::vec2&, int mode) override
    {
        calls.push_back("crossing " + std::to_string(mode));
    }
    void selectDrawingInside(const std::vector<glm::vec2>& p, int mode) override
    {
        lastPolygon = p;
        calls.push_back("inside " + std::to_string(mode));
    }
    // The segment becomes text so that a whole stroke can be compared as strings: 10,10 to 20,10
    // with radius 25 gives "brush 10,10-20,10 r25". %g prints whole floats without decimals, which
    // keeps the expected strings short.
    std::uint64_t brushStroke(const glm::vec2& a, const glm::vec2& b, float radius, bool erase) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "brush %g,%g-%g,%g r%g%s", double(a.x), double(a.y), double(b.x), double(b.y),
                      double(radius), erase ? " erase" : "");
        calls.push_back(text);
        return 0;
    }
    void brushStrokeEnded() override { calls.push_back("stroke ended"); }
    std::int64_t selectedPointCount() override { return count; }
    void undoLastCrop() override { calls.push_back("undo crop"); }
    bool selectMeshInShape(const std::vector<glm::vec2>&, int) override { return false; }  // no mesh edit mode here
    bool pickControlPointByKey() override { return false; }  // no control points here
    void clearCrops() override { calls.push_back("clear crops"); }
    void invertSelection() override { calls.push_back("invert"); }
    void clearPointSelection() override { calls.push_back("clear points"); }
    void repeatLast() override { calls.push_back("repeat"); }
    void setStatus(const std::string& text) override { status = text; }
    bool surfaces = false;
    int surfacePointsInside = 0;
    bool surfacesSelected() override { return surfaces; }
    // The result is the number of points the shape found, separate from the number selected
    // afterwards. Zero makes the tool report that nothing was inside.
    int selectSurfacePointsInShape(const std::vector<glm::vec2>&, int mode) override
    {
        calls.push_back("surface points " + std::to_string(mode));
        return surfacePointsInside;
    }
    // Differs on purpose from the 3 points found inside in the surface test, so a status that says
    // 7 proves that the total selection is reported and not the shape's own find.
    std::size_t selectedSurfacePointCount() override { return 7; }
};

// The pointer over the view with no button involved; the other three helpers start from this.
ShapeToolMouse at(float x, float y)
{
    ShapeToolMouse m;
    m.at = {x, y};
    m.hovered = true;
    return m;
}
// On the frame of a press both the edge (leftPressed) and the level (leftDown) are set.
ShapeToolMouse press(float x, float y)
{
    ShapeToolMouse m = at(x, y);
    m.leftPressed = m.leftDown = true;
    return m;
}
// A frame in the middle of a drag: the button is down but the press edge has passed.
ShapeToolMouse held(float x, float y)
{
    ShapeToolMouse m = at(x, y);
    m.leftDown = true;
    return m;
}
// On the frame of a release only the edge is set; leftDown is already false.
ShapeToolMouse release(float x, float y)
{
    ShapeToolMouse m = at(x, y);
    m.leftReleased = true;
    return m;
}

// Pins how held keys, the tool's default, pick-adds and sticky rank against each other. Mode 1
// adds and 2 takes away, as with the brush and its Ctrl erase; 0 is the result when nothing asks
// for either.
TEST(ShapeTools, CombineModeTable)
{
    struct Row {
        bool shift, ctrl;
        int toolDefault;
        bool pickAdd, sticky;
        int mode;
    };
    // Shift wins when Ctrl is held too, giving 1. A tool default of 2 beats sticky, which only
    // turns a default of 0 into 1. With pickAdd, no key gives 1 and Shift gives 2, while Ctrl
    // still gives 2.
    const Row rows[] = {
        {false, false, 0, false, false, 0}, {true, false, 0, false, false, 1}, {false, true, 0, false, false, 2},
        {true, true, 0, false, false, 1},   {false, false, 2, false, false, 2}, {false, false, 0, false, true, 1},
        {false, false, 2, false, true, 2},  {false, false, 0, true, false, 1},  {true, false, 0, true, false, 2},
        {false, true, 2, true, true, 2},
    };
    // The inputs are streamed into the message because every row fails on the same source line.
    for (const Row& r : rows)
        EXPECT_EQ(shapeCombineMode(r.shift, r.ctrl, r.toolDefault, r.pickAdd, r.sticky), r.mode)
            << r.shift << r.ctrl << r.toolDefault << r.pickAdd << r.sticky;
}

// Follows one state through a chain of arming calls, so each expectation depends on what the calls
// before it left armed.
TEST(ShapeTools, ArmingTwiceDisarmsAnotherTargetSwitchesAndHiddenOrLockedCloudsRefusePointTools)
{
    Fake f;
    ShapeToolState st;
    armSelectionTool(st, kShapeBox, kTargetPoints, f);
    EXPECT_EQ(st.selectShape, kShapeBox);
    armSelectionTool(st, kShapeBox, kTargetCrop, f);
    EXPECT_EQ(st.selectShape, kShapeBox) << "another target keeps the box armed";
    EXPECT_EQ(st.selectTarget, kTargetCrop);
    // Plants an unfinished point by hand, so that the next call can show it being cleared even
    // when that call disarms.
    st.polygonPoints = {{1, 1}};
    // The same shape and the same target as already armed: this is what counts as arming twice and
    // puts the tool away.
    armSelectionTool(st, kShapeBox, kTargetCrop, f);
    EXPECT_EQ(st.selectShape, kShapeNone);
    EXPECT_TRUE(st.polygonPoints.empty()) << "arming drops an unfinished shape";

    f.usable = false;
    armSelectionTool(st, kShapeBox, kTargetCrop, f);
    EXPECT_EQ(st.selectShape, kShapeNone);
    EXPECT_EQ(f.status, kPointToolHiddenText);
    armSelectionTool(st, kShapeBox, kTargetDrawing, f);
    EXPECT_EQ(st.selectShape, kShapeBox) << "the drawing's box needs no cloud";
    f.usable = true;
    f.locked = true;
    // A refused call changes nothing: the drawing's box armed just before stays armed, so the
    // shape checked next is the box and not kShapeNone.
    armSelectionTool(st, kShapePolygon, kTargetPoints, f);
    EXPECT_EQ(st.selectShape, kShapeBox);
    EXPECT_EQ(f.status, kPointToolLockedText);

    // An armed crop box can still be put away on a hidden cloud.
    f.locked = false;
    // The drawing's box is still armed here, so this call only switches its target to the crop,
    // while the cloud is still usable.
    armSelectionTool(st, kShapeBox, kTargetCrop, f);
    f.usable = false;
    // The shape and target match the armed tool, so this is a disarm, and the hidden-cloud refusal
    // must not stop it. Otherwise the user would be stuck with an armed tool after hiding the
    // cloud.
    armSelectionTool(st, kShapeBox, kTargetCrop, f);
    EXPECT_EQ(st.selectShape, kShapeNone);
}

TEST(ShapeTools, KeyTable)
{
    struct Row {
        const char* name;
        ShapeToolKeys keys;
        bool mesh;
        int shape, target;
        const char* call;  // the service called, or ""
    };
    // Builds a key state from a lambda that sets only the keys of its row; the others keep their
    // defaults.
    auto k = [](auto set) {
        ShapeToolKeys keys;
        set(keys);
        return keys;
    };
    // Plain letters arm a tool and chords call a service or do nothing. In mesh edit mode only B,
    // P, U and Shift+R keep their effect, and the last two rows show that text focus or another
    // busy tool blocks X.
    const Row rows[] = {
        {"B", k([](auto& x) { x.b = true; }), false, kShapeBox, kTargetDrawing, ""},
        {"P", k([](auto& x) { x.p = true; }), false, kShapePolygon, kTargetDrawing, ""},
        {"C", k([](auto& x) { x.c = true; }), false, kShapeBox, kTargetCrop, ""},
        {"V", k([](auto& x) { x.v = true; }), false, kShapePolygon, kTargetCrop, ""},
        {"X", k([](auto& x) { x.x = true; }), false, kShapeBox, kTargetPoints, ""},
        {"L", k([](auto& x) { x.l = true; }), false, kShapePolygon, kTargetPoints, ""},
        {"R", k([](auto& x) { x.r = true; }), false, kShapeBrush, kTargetPoints, ""},
        {"Shift+C", k([](auto& x) { x.c = x.shift = true; }), false, kShapeNone, 0, "undo crop"},
        {"U", k([](auto& x) { x.u = true; }), false, kShapeNone, 0, "clear crops"},
        {"Ctrl+I", k([](auto& x) { x.i = x.ctrl = true; }), false, kShapeNone, 0, "invert"},
        {"Shift+X", k([](auto& x) { x.x = x.shift = true; }), false, kShapeNone, 0, "clear points"},
        {"Shift+R", k([](auto& x) { x.r = x.shift = true; }), false, kShapeNone, 0, "repeat"},
        {"Ctrl+B", k([](auto& x) { x.b = x.ctrl = true; }), false, kShapeNone, 0, ""},
        {"Ctrl+X", k([](auto& x) { x.x = x.ctrl = true; }), false, kShapeNone, 0, ""},
        {"Shift+V", k([](auto& x) { x.v = x.shift = true; }), false, kShapeNone, 0, ""},
        {"mesh B", k([](auto& x) { x.b = true; }), true, kShapeBox, kTargetDrawing, ""},
        {"mesh P", k([](auto& x) { x.p = true; }), true, kShapePolygon, kTargetDrawing, ""},
        {"mesh U", k([](auto& x) { x.u = true; }), true, kShapeNone, 0, "clear crops"},
        {"mesh Shift+R", k([](auto& x) { x.r = x.shift = true; }), true, kShapeNone, 0, "repeat"},
        {"mesh C", k([](auto& x) { x.c = true; }), true, kShapeNone, 0, ""},
        {"mesh Shift+C", k([](auto& x) { x.c = x.shift = true; }), true, kShapeNone, 0, ""},
        {"mesh V", k([](auto& x) { x.v = true; }), true, kShapeNone, 0, ""},
        {"mesh Ctrl+I", k([](auto& x) { x.i = x.ctrl = true; }), true, kShapeNone, 0, ""},
        {"mesh X", k([](auto& x) { x.x = true; }), true, kShapeNone, 0, ""},
        {"mesh Shift+X", k([](auto& x) { x.x = x.shift = true; }), true, kShapeNone, 0, ""},
        {"mesh L", k([](auto& x) { x.l = true; }), true, kShapeNone, 0, ""},
        {"mesh R", k([](auto& x) { x.r = true; }), true, kShapeNone, 0, ""},
        {"text focus", k([](auto& x) { x.x = x.textFocus = true; }), false, kShapeNone, 0, ""},
        {"gizmo busy", k([](auto& x) { x.x = x.otherToolBusy = true; }), false, kShapeNone, 0, ""},
    };
    // Each row gets a fresh fake and state, since arming toggles and a tool left over from the row
    // before would change the result.
    for (const Row& r : rows) {
        Fake f;
        ShapeToolState st;
        ShapeToolKeys keys = r.keys;
        keys.meshEditMode = r.mesh;
        // The crop keys are tried only when the shape keys did not take the press. The combined
        // result is dropped because the state and the recorded calls are what the row checks.
        runShapeToolKeys(st, keys, f) || runCropToolKeys(st, keys, f);
        EXPECT_EQ(st.selectShape, r.shape) << r.name;
        // The target means nothing while no tool is armed, so the 0 in those rows is a filler and
        // is not compared.
        if (r.shape != kShapeNone) {
            EXPECT_EQ(st.selectTarget, r.target) << r.name;
        }
        EXPECT_EQ(f.calls.empty() ? std::string() : f.calls.front(), r.call) << r.name;
    }
}

TEST(ShapeTools, PointEditKeysAreRefusedOnAHiddenOrLockedCloud)
{
    // Each round has exactly one reason for refusal: first hidden but unlocked, then visible but
    // locked. The status text can then be tied to that reason.
    for (const bool hidden : {true, false}) {
        Fake f;
        f.usable = !hidden;
        f.locked = !hidden;
        ShapeToolState st;
        ShapeToolKeys keys;
        keys.u = true;
        // The key counts as handled although it is refused.
        EXPECT_TRUE(runCropToolKeys(st, keys, f));
        // Clears the previous chord, so that U is not still held when Shift+C is tried.
        keys = {};
        keys.c = keys.shift = true;
        runCropToolKeys(st, keys, f);
        keys = {};
        keys.i = keys.ctrl = true;
        runShapeToolKeys(st, keys, f);
        // Covers all three chords at once, while the status checked next is what the last one
        // left.
        EXPECT_TRUE(f.calls.empty());
        EXPECT_EQ(f.status, hidden ? kPointEditHiddenText : kPointEditLockedText);
    }
}

TEST(ShapeTools, RArmsTheBrushOnlyWithNothingOfTheDrawingSelectedAndEscPutsAToolAway)
{
    Fake f;
    f.linesSelected = true;
    ShapeToolState st;
    ShapeToolKeys r;
    r.r = true;
    EXPECT_FALSE(runShapeToolKeys(st, r, f)) << "R rotates the selection instead";
    EXPECT_EQ(st.selectShape, kShapeNone);
    f.linesSelected = false;
    EXPECT_TRUE(runShapeToolKeys(st, r, f));
    EXPECT_EQ(st.selectShape, kShapeBrush);
    EXPECT_TRUE(runShapeToolKeys(st, r, f));
    EXPECT_EQ(st.selectShape, kShapeNone) << "R again puts the brush away";
    // Arms the brush again, because the R before it put it away and Esc needs a tool to cancel.
    runShapeToolKeys(st, r, f);
    ShapeToolKeys esc;
    esc.escape = true;
    EXPECT_TRUE(runShapeToolKeys(st, esc, f));
    EXPECT_EQ(st.selectShape, kShapeNone);
    EXPECT_FALSE(runShapeToolKeys(st, esc, f)) << "Esc with no tool is left to others";
}

// Plays a full drag for each target and checks the service called, its mode, the corners and the
// disarming.
TEST(ShapeTools, BoxDragGivesItsFourCornersToTheTargetAndDisarms)
{
    struct Row {
        int target;
        glm::vec2 from, to;
        bool shift, ctrl, pickAdd, cropInside;
        const char* call;
    };
    // A drag from right to left (x from 110 to 10) turns a drawing box into a crossing. The last
    // row makes the same drag over points and still gets the plain "points 0".
    const Row rows[] = {
        {kTargetPoints, {10, 20}, {110, 80}, false, false, false, false, "points 0"},
        {kTargetPoints, {10, 20}, {110, 80}, true, false, false, false, "points 1"},
        {kTargetPoints, {10, 20}, {110, 80}, false, true, false, false, "points 2"},
        {kTargetPoints, {10, 20}, {110, 80}, false, false, true, false, "points 1"},
        {kTargetPoints, {10, 20}, {110, 80}, true, false, true, false, "points 2"},
        {kTargetCrop, {10, 20}, {110, 80}, false, false, false, false, "crop outside"},
        {kTargetCrop, {10, 20}, {110, 80}, true, false, false, true, "crop inside"},
        {kTargetDrawing, {10, 20}, {110, 80}, false, false, false, false, "inside 0"},
        {kTargetDrawing, {110, 20}, {10, 80}, true, false, false, false, "crossing 1"},
        {kTargetPoints, {110, 20}, {10, 80}, false, false, false, false, "points 0"},
    };
    for (const Row& r : rows) {
        Fake f;
        f.pickAddOn = r.pickAdd;
        ShapeToolState st;
        st.cropInside = r.cropInside;
        armSelectionTool(st, kShapeBox, r.target, f);
        EXPECT_FALSE(runShapeToolMouse(st, at(5, 5), f)) << "no press, no box";
        EXPECT_TRUE(runShapeToolMouse(st, press(r.from.x, r.from.y), f));
        EXPECT_TRUE(st.boxDragging);
        EXPECT_TRUE(runShapeToolMouse(st, held(60, 50), f));
        EXPECT_EQ(st.boxEnd, glm::vec2(60, 50));
        // Shift and Ctrl are set on the release alone, yet they decide the mode, so the keys count
        // at the moment the button goes up.
        ShapeToolMouse up = release(r.to.x, r.to.y);
        up.shift = r.shift;
        up.ctrl = r.ctrl;
        EXPECT_TRUE(runShapeToolMouse(st, up, f));
        // Stops the test on a wrong count, so that calls[0] is never read from an empty vector.
        ASSERT_EQ(f.calls.size(), 1u) << r.call;
        EXPECT_EQ(f.calls[0], r.call);
        EXPECT_EQ(st.selectShape, kShapeNone);
        EXPECT_FALSE(st.boxDragging);
        // Skips the crossing row, whose call stores no polygon.
        if (r.target != kTargetDrawing || r.from.x < r.to.x) {
            // The corners run from the press point, along X first, and are not sorted: 10,20 to
            // 110,80 gives (10,20), (110,20), (110,80), (10,80), while the right-to-left row
            // starts at (110,20).
            const std::vector<glm::vec2> corners = {r.from, {r.to.x, r.from.y}, r.to, {r.from.x, r.to.y}};
            EXPECT_EQ(f.lastPolygon, corners) << r.call;
        }
        if (r.target == kTargetPoints) {
            EXPECT_EQ(f.status, "7 point(s) selected");
        }
    }
    // When the selection rule left points out it said why, and the count does not cover that.
    Fake f;
    f.ruleReports = true;
    ShapeToolState st;
    armSelectionTool(st, kShapeBox, kTargetPoints, f);
    ASSERT_TRUE(runShapeToolMouse(st, press(10, 10), f));
    ASSERT_TRUE(runShapeToolMouse(st, release(40, 40), f));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"points 0"}));
    EXPECT_EQ(f.status, "the rule's reason");
}

TEST(ShapeTools, WithSurfacesSelectedADrawingShapeTakesTheirPointsAndSaysHowManyAreSelected)
{
    struct Row {
        glm::vec2 from, to;
        bool shift, ctrl;
        int inside;
        const char* call;
        const char* status;
    };
    const Row rows[] = {
        {{10, 20}, {110, 80}, false, false, 3, "surface points 0",
         "7 surface point(s) selected -- G to move, right-click to propagate height"},
        // Right to left is no crossing here: the points inside still count.
        {{110, 20}, {10, 80}, true, false, 3, "surface points 1",
         "7 surface point(s) selected -- G to move, right-click to propagate height"},
        {{10, 20}, {110, 80}, false, true, 0, "surface points 2", "No surface points inside the shape"},
    };
    for (const Row& r : rows) {
        Fake f;
        // Selected surfaces redirect a drawing shape to their points, and the one-entry comparison
        // below shows that the drawing itself is not selected as well.
        f.surfaces = true;
        f.surfacePointsInside = r.inside;
        ShapeToolState st;
        armSelectionTool(st, kShapeBox, kTargetDrawing, f);
        runShapeToolMouse(st, press(r.from.x, r.from.y), f);
        runShapeToolMouse(st, held(60, 50), f);
        ShapeToolMouse up = release(r.to.x, r.to.y);
        up.shift = r.shift;
        up.ctrl = r.ctrl;
        runShapeToolMouse(st, up, f);
        EXPECT_EQ(f.calls, std::vector<std::string>{r.call}) << r.call;
        EXPECT_EQ(f.status, r.status) << r.call;
    }
}

TEST(ShapeTools, ABlenderDragBoxStartsWhereThePressWasAndDropsAnUnfinishedShape)
{
    Fake f;
    ShapeToolState st;
    st.polygonPoints = {{5, 5}};
    // The first point is where the button went down and the second is where the pointer is now.
    // The box takes its first corner from the former, so the 7 px already travelled are not lost.
    startBoxFromDrag(st, {30, 40}, {37, 40});
    EXPECT_TRUE(st.polygonPoints.empty());
    // No press event comes first, because the drag is already running when the box starts.
    EXPECT_TRUE(runShapeToolMouse(st, held(80, 90), f));
    EXPECT_TRUE(runShapeToolMouse(st, release(90, 100), f));
    const std::vector<glm::vec2> corners = {{30, 40}, {90, 40}, {90, 100}, {30, 100}};
    EXPECT_EQ(f.calls, std::vector<std::string>{"inside 0"});
    EXPECT_EQ(f.lastPolygon, corners);
    EXPECT_EQ(st.selectShape, kShapeNone);
}

TEST(ShapeTools, AFinishedShapeOnAHiddenOrLockedCloudAppliesNothingAndSaysSo)
{
    for (const bool hidden : {true, false}) {
        Fake f;
        ShapeToolState st;
        armSelectionTool(st, kShapeBox, kTargetCrop, f);
        // The cloud changes only after the tool was armed, so the refusal has to come when the
        // shape is finished, not just at arming.
        f.usable = !hidden;
        f.locked = !hidden;
        runShapeToolMouse(st, press(0, 0), f);
        runShapeToolMouse(st, release(50, 50), f);
        EXPECT_TRUE(f.calls.empty());
        EXPECT_EQ(f.status, hidden ? kShapeHiddenText : kShapeLockedText);
    }
}

TEST(ShapeTools, PolygonFirstPointOnAStillClickThenPressesDoubleClickAndRightClickClose)
{
    Fake f;
    ShapeToolState st;
    armSelectionTool(st, kShapePolygon, kTargetPoints, f);
    EXPECT_FALSE(st.blocksOrbit()) << "no point yet: a drag still orbits";
    // A drag places nothing.
    EXPECT_FALSE(runShapeToolMouse(st, press(10, 10), f));
    // Moved exactly 4 px, which is already a drag, so the limit itself is excluded.
    EXPECT_FALSE(runShapeToolMouse(st, release(14, 10), f));
    EXPECT_TRUE(st.polygonPoints.empty());
    // A click that moved under 4 px places the first point on its release.
    runShapeToolMouse(st, press(10, 10), f);
    // Moved 3 px across and 2 down, about 3.6 px in all, so it counts as a click. The point is
    // placed where the button was released, not where it was pressed.
    EXPECT_TRUE(runShapeToolMouse(st, release(13, 12), f));
    ASSERT_EQ(st.polygonPoints.size(), 1u);
    EXPECT_EQ(st.polygonPoints[0], glm::vec2(13, 12));
    EXPECT_TRUE(st.blocksOrbit());
    // From the second point on, the press itself places the point, with no wait for the release.
    EXPECT_TRUE(runShapeToolMouse(st, press(100, 10), f));
    // The second press of a double-click with two points adds a point.
    ShapeToolMouse dbl = press(100, 100);
    dbl.leftDoubleClicked = true;
    EXPECT_TRUE(runShapeToolMouse(st, dbl, f));
    EXPECT_EQ(st.polygonPoints.size(), 3u);
    // With three it closes the polygon.
    dbl.at = {50, 120};
    // The closing double-click adds no point of its own: the polygon keeps its three and (50,120)
    // is not among them.
    EXPECT_TRUE(runShapeToolMouse(st, dbl, f));
    EXPECT_TRUE(st.lassoClosed);
    EXPECT_EQ(f.calls, std::vector<std::string>{"points 0"});
    EXPECT_EQ(f.lastPolygon.size(), 3u);
    EXPECT_EQ(st.selectShape, kShapeNone);

    // A right-click closes a polygon of two points and is swallowed.
    armSelectionTool(st, kShapePolygon, kTargetCrop, f);
    runShapeToolMouse(st, press(0, 0), f);
    // Press and release on the same pixel make the still click that the first point needs; the
    // second point below needs a press only.
    runShapeToolMouse(st, release(0, 0), f);
    runShapeToolMouse(st, press(40, 0), f);
    ShapeToolMouse right = at(40, 40);
    right.rightClicked = true;
    EXPECT_TRUE(runShapeToolMouse(st, right, f));
    EXPECT_EQ(f.calls.back(), "crop outside");
    // The right-click's own position is not added.
    EXPECT_EQ(f.lastPolygon.size(), 2u);
    EXPECT_EQ(st.selectShape, kShapeNone);

    // Enter closes it too.
    armSelectionTool(st, kShapePolygon, kTargetDrawing, f);
    runShapeToolMouse(st, press(0, 0), f);
    runShapeToolMouse(st, release(0, 0), f);
    runShapeToolMouse(st, press(40, 0), f);
    ShapeToolKeys enter;
    // Enter closes through the key handler, so the combine mode comes from the Shift in the key
    // state, here 1.
    enter.enter = enter.shift = true;
    EXPECT_TRUE(runShapeToolKeys(st, enter, f));
    EXPECT_EQ(f.calls.back(), "inside 1");
    EXPECT_EQ(st.selectShape, kShapeNone);
}

TEST(ShapeTools, BrushPaintsFromTheLastPositionErasesWithCtrlAndShowsTheCountOnRelease)
{
    Fake f;
    ShapeToolState st;
    st.brushRadius = 25;
    armSelectionTool(st, kShapeBrush, kTargetPoints, f);
    // The press paints at once, as a segment of zero length from the point to itself, so a click
    // without a drag still selects.
    EXPECT_TRUE(runShapeToolMouse(st, press(10, 10), f));
    EXPECT_TRUE(runShapeToolMouse(st, held(20, 10), f));
    ShapeToolMouse erase = held(20, 30);
    // Ctrl is read anew on each frame, so one stroke can change from painting to erasing halfway;
    // the segment still begins at the last position, 20,10.
    erase.ctrl = true;
    EXPECT_TRUE(runShapeToolMouse(st, erase, f));
    EXPECT_TRUE(runShapeToolMouse(st, release(20, 30), f));
    const std::vector<std::string> expected = {"brush 10,10-10,10 r25", "brush 10,10-20,10 r25",
                                               "brush 20,10-20,30 r25 erase", "stroke ended"};
    EXPECT_EQ(f.calls, expected);
    EXPECT_EQ(f.status, "0 point(s) selected -- brush still armed (Esc or R puts it away)");
    EXPECT_EQ(st.selectShape, kShapeBrush) << "the brush stays armed";
    EXPECT_FALSE(st.brushPainting);
    // Without a cloud the brush does not paint.
    f.loaded = false;
    f.calls.clear();
    // The brush is still armed from the stroke before, so only the missing cloud can turn the
    // press down.
    EXPECT_FALSE(runShapeToolMouse(st, press(10, 10), f));
    EXPECT_TRUE(f.calls.empty());
}

TEST(ShapeTools, BadgeAndPrompts)
{
    Fake f;
    ShapeToolState st;
    // With no tool armed there is no badge, even with Shift held.
    EXPECT_EQ(shapeBadgeMode(st, true, false, false), 0);
    EXPECT_TRUE(shapeToolPrompt(st).empty());
    armSelectionTool(st, kShapeBrush, kTargetPoints, f);
    // The brush shows 1 without any key, unlike the drawing's box, which shows 0 further down.
    EXPECT_EQ(shapeBadgeMode(st, false, false, false), 1);
    EXPECT_EQ(shapeBadgeMode(st, false, true, false), 2);
    // The radius was not set in this test, so the 40 px in the prompt is the size a new state
    // starts with.
    EXPECT_EQ(shapeToolPrompt(st),
              "BRUSH SELECT POINTS  drag to paint, Ctrl+drag to erase   wheel: size (40 px, Alt+wheel zooms)   stays "
              "armed (Esc / R)");
    armSelectionTool(st, kShapeBox, kTargetCrop, f);
    EXPECT_EQ(shapeBadgeMode(st, true, false, false), 0) << "a crop has no badge";
    // Set after arming, so the prompt has to read the flag each time it is built.
    st.cropInside = true;
    EXPECT_EQ(shapeToolPrompt(st), "CROP BOX  drag a rectangle -> hide points INSIDE (Esc cancels)");
    armSelectionTool(st, kShapePolygon, kTargetCrop, f);
    st.cropInside = false;
    EXPECT_EQ(shapeToolPrompt(st),
              "CROP POLYGON  click: add point   right-click/Enter: close -> hide points OUTSIDE (Esc cancels)");
    armSelectionTool(st, kShapeBox, kTargetDrawing, f);
    EXPECT_EQ(shapeBadgeMode(st, false, false, false), 0);
    EXPECT_EQ(shapeBadgeMode(st, true, false, false), 1);
}

TEST(CropTools, FileToViewTakesTheShiftAndPoseThenTheOrigin)
{
    const double origin[3] = {500000, 4000000, 100}, shift[3] = {-200000, 0, 0};
    // The fourth component is 1, so that the moves in the matrix apply to the point.
    const glm::dvec4 file(700010.5, 4000020.25, 103, 1);
    // With the identity pose only the shift and the origin act: 700010.5 - 200000 - 500000 = 10.5
    // in X, 4000020.25 - 4000000 = 20.25 in Y and 103 - 100 = 3 in Z.
    const glm::dvec4 plain = cropFileToView(origin, shift, kIdentityPose) * file;
    EXPECT_DOUBLE_EQ(plain.x, 10.5);
    EXPECT_DOUBLE_EQ(plain.y, 20.25);
    EXPECT_DOUBLE_EQ(plain.z, 3);
    PoseMatrix moved = kIdentityPose;
    moved[12] = 4;  // a move of 4 m along X
    // The pose's move comes on top of the plain result, 10.5 + 4 = 14.5, and Y stays as it was.
    const glm::dvec4 p = cropFileToView(origin, shift, moved) * file;
    EXPECT_DOUBLE_EQ(p.x, 14.5);
    EXPECT_DOUBLE_EQ(p.y, 20.25);
}

}  // namespace
}  // namespace zelt
