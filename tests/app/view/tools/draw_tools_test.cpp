// The 3D view's draw tools by clicks: over a level work plane seen from above, each tool's clicks become the
// entity or record the command line would make, as one undo step; Measure and Area leave their readings, the
// axis lock and a typed offset place a dimension line, and point info boxes count up.
#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/view/tools/draw_shapes.h"
#include "scene/undo_stack.h"
#include "ui/imgui_glue/screen_point.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <cmath>
#include <mutex>

namespace zelt {
namespace {

// The camera's aspect ratio, its viewport and the clicked pixels all depend on this one size. If
// they disagreed, a click would not come back to the world point it was computed from.
constexpr int kWidth = 800, kHeight = 600;
constexpr double kPi = 3.14159265358979323846;

// An application with draw mode on, a level work plane and a known camera. Tests name world
// points; click() projects them to pixels, and the tools pick them back through the same view. The
// accessors hand out copies taken under the matching lock, so a test can inspect them without
// holding it.
struct DrawApp {
    App app;
    // Members are initialised in declaration order, so app has to stay above this reference into
    // it.
    ViewDrawMode& draw = app.viewTools.draw;
    DrawApp()
    {
        CameraSettings cam;
        cam.yaw = 0.3f;
        cam.pitch = 1.1f;  // from well above
        cam.orbitDistance = 20.0f;
        cam.framed = true;
        app.commands.commandView();
        // The sizes are cast before the division: 800 / 600 in integers would be 1 and not 1.333,
        // and the picture would be stretched against the viewport passed beside it.
        app.commands.cadView.setCamera(buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight)),
                                       kWidth, kHeight, nullptr, glm::vec3(0.0f));
        // Clicks land on a level plane through the world origin; no drawing snap pulls them aside.
        app.commands.snaps.on = {};
        app.commands.snaps.on[kSnapPlane] = true;
        {
            // The list of planes and the index of the active one change under one lock, so no
            // reader that takes it sees index 0 with an empty list. The block ends the lock before
            // draw mode is switched on.
            std::lock_guard lock(app.shared.workPlanesMutex);
            app.shared.workPlanes.assign(1, WorkPlane{});
            app.shared.activePlane = 0;
        }
        app.shared.workPlaneOn = 1;
        // This flips the mode and doesn't set it, so a second call would switch drawing off again.
        draw.toggle();
    }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. A point that
    // can't be projected therefore marks the test as failed but lets it run on.
    ImVec2 pixel(const glm::dvec3& world)
    {
        ImVec2 at;
        EXPECT_TRUE(worldToImVec2(app.commands.cadView, world, at));
        return at;
    }
    // The pixel position keeps its fraction. Rounding it to whole pixels would move the picked
    // point, and the tests compare positions to within 5e-3.
    bool click(const glm::dvec3& world, bool shift = false)
    {
        const ImVec2 at = pixel(world);
        return draw.placeClick(at.x, at.y, shift);
    }
    std::size_t steps() { return app.document.history.logicalSteps(); }
    std::vector<draw::Entity> entities()
    {
        std::lock_guard lock(app.shared.stateMutex);
        return app.shared.drawing.entities;
    }
    // An entity refers to its points by id, so its length can only be worked out by the drawing
    // that owns them. The method takes stateMutex itself; call it without holding that lock.
    double length(const draw::Entity& e)
    {
        std::lock_guard lock(app.shared.stateMutex);
        return app.shared.drawing.entityLength(e);
    }
    // The ids are looked up in the live drawing, not in the copy that was passed in, so the
    // entity's points must still exist there. They come back in the entity's own order, which the
    // corner checks rely on.
    std::vector<glm::dvec3> pointsOf(const draw::Entity& e)
    {
        std::lock_guard lock(app.shared.stateMutex);
        std::vector<glm::dvec3> out;
        for (std::uint32_t id : e.pts) out.push_back(app.shared.drawing.findPoint(id)->p);
        return out;
    }
    // Dimensions are kept apart from the drawing's entities and have a mutex of their own, which
    // is why entities() doesn't show them.
    std::vector<Dimension> dimensions()
    {
        std::lock_guard lock(app.shared.dimensionsMutex);
        return app.shared.dimensions;
    }
};

void expectNear(const glm::dvec3& got, const glm::dvec3& want, double tolerance, const char* what)
{
    EXPECT_LT(glm::length(got - want), tolerance) << what << ": (" << got.x << ", " << got.y << ", " << got.z << ")";
}

// One row of the shape table. Clicks are world points on the level plane, given in the order they
// are made.
struct ShapeCase {
    const char* name;
    int tool;
    std::vector<glm::dvec3> clicks;
    // Set for the tools that take any number of points and so need a right-click to end them. The
    // others complete on their last click.
    bool rightClickAfter;
    std::size_t entities;  // what is left in the drawing
    int kind;              // of the last entity
    // Zero or less skips the length check, as the spline row does with -1.
    double length;         // of the last entity
    // May list fewer points than the entity has, or none; only those listed are compared.
    std::vector<glm::dvec3> corners;  // the last entity's points, when checked
};

TEST(ViewDrawTools, EachToolsClicksMakeItsEntityAsOneUndoStep)
{
    // The lengths follow from the clicks. The rectangle's third click (3.5, 2) counts only for its
    // distance 2 from the first side, so the perimeter is 4 + 2 + 4 + 2 = 12. The radius from (1,
    // 1) to (4, 5) is 5, so the circle measures 10 pi. The arc is half a circle of radius 2, or 2
    // pi.
    const std::vector<ShapeCase> cases = {
        {"rectangle: the third click squares the second side", kDrawRectangle, {{0, 0, 0}, {4, 0, 0}, {3.5, 2, 0}}, false,
         1, draw::KindPolyline, 12.0, {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}}},
        {"circle through three points", kDrawCircle3, {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}}, false, 1, draw::KindCircle3P,
         4 * kPi, {}},
        {"circle from centre and radius, in the work plane", kDrawCircleRadius, {{1, 1, 0}, {4, 5, 0}}, false, 1,
         draw::KindCircle, 10 * kPi, {{1, 1, 0}}},
        {"arc through three points", kDrawArc, {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}}, false, 1, draw::KindArc, 2 * kPi, {}},
        {"polyline finished by a right-click", kDrawPolyline, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, true, 1,
         draw::KindPolyline, 7.0, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}},
        {"spline finished by a right-click", kDrawSpline, {{0, 0, 0}, {3, 1, 0}, {6, 0, 0}}, true, 1, draw::KindSpline,
         -1, {{0, 0, 0}, {3, 1, 0}, {6, 0, 0}}},
        {"line: a segment per click after the first", kDrawLine, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, false, 2,
         draw::KindLine, 4.0, {{3, 0, 0}, {3, 4, 0}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application per row makes the entity and undo counts start from zero.
        DrawApp d;
        d.draw.chooseTool(c.tool);
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            ASSERT_TRUE(d.click(c.clicks[i]));
            // The last click is left out because it may complete the shape, and the line tool
            // because it commits a segment on its second click already.
            if (i + 1 < c.clicks.size() && c.tool != kDrawLine) {
                EXPECT_TRUE(d.entities().empty()) << "nothing is drawn before the shape is complete";
            }
        }
        if (c.rightClickAfter) d.draw.rightClick();
        const std::vector<draw::Entity> made = d.entities();
        ASSERT_EQ(made.size(), c.entities);
        // Three clicks with the line tool make two segments and two steps, so undo takes back one
        // segment at a time.
        EXPECT_EQ(d.steps(), c.tool == kDrawLine ? c.clicks.size() - 1 : 1u) << "one undo step per commit";
        const draw::Entity& e = made.back();
        EXPECT_EQ(int(e.k), c.kind);
        if (c.length > 0) {
            // The tolerance is 0.2 % of the length, 0.024 for the rectangle's 12, because the
            // corners come from picked pixels.
            EXPECT_NEAR(d.length(e), c.length, 2e-3 * c.length);
        }
        const std::vector<glm::dvec3> at = d.pointsOf(e);
        // Stops the test before the loop below could index past the entity's points.
        ASSERT_GE(at.size(), c.corners.size());
        for (std::size_t i = 0; i < c.corners.size(); ++i) expectNear(at[i], c.corners[i], 5e-3, "corner");
        // A centre and a radius don't fix the plane of a circle, so its normal has to come from
        // the active work plane.
        if (c.tool == kDrawCircleRadius) expectNear(e.n, {0, 0, 1}, 1e-9, "the work plane's normal");
        EXPECT_TRUE(d.draw.state.drawPoints.empty()) << "the tool starts over";
        EXPECT_TRUE(d.draw.state.drawModeOn);
    }
}

TEST(ViewDrawTools, AnUnsquaredOrDegenerateShapeLeavesNoStepAndThePointToolPlacesAPoint)
{
    DrawApp d;
    d.draw.chooseTool(kDrawRectangle);
    // The first two clicks coincide, so the first side has no direction to square the second one
    // to. The clicks are still accepted; it is the finished shape that is refused.
    for (const glm::dvec3& p : {glm::dvec3(1, 1, 0), glm::dvec3(1, 1, 0), glm::dvec3(3, 3, 0)}) ASSERT_TRUE(d.click(p));
    EXPECT_TRUE(d.entities().empty()) << "a first side of no length draws nothing";
    EXPECT_EQ(d.steps(), 0u);

    d.draw.chooseTool(kDrawPoint);
    ASSERT_TRUE(d.click({2, 3, 0}));
    EXPECT_EQ(d.steps(), 1u);
    // Held to the end of the test, so none of the helpers that take this lock may be called below.
    std::lock_guard lock(d.app.shared.stateMutex);
    // Exactly one point also shows that the refused rectangle left no corner points in the
    // drawing.
    ASSERT_EQ(d.app.shared.drawing.points.size(), 1u);
    EXPECT_TRUE(d.app.shared.drawing.points[0].f & draw::kPointStandalone);
}

TEST(ViewDrawTools, DimensionsByAThirdClickALockedAxisOrATypedOffset)
{
    DrawApp d;
    d.draw.chooseTool(kDrawDimension);
    // The third click's 1 along the measured line is dropped and its 1.5 across the line is kept,
    // giving the offset (0, 1.5, 0).
    for (const glm::dvec3& p : {glm::dvec3(0, 0, 0), glm::dvec3(4, 0, 0), glm::dvec3(1, 1.5, 0)}) ASSERT_TRUE(d.click(p));
    std::vector<Dimension> dims = d.dimensions();
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_EQ(dims[0].kind, DimAligned);
    expectNear(dims[0].a, {0, 0, 0}, 5e-3, "first");
    expectNear(dims[0].b, {4, 0, 0}, 5e-3, "second");
    expectNear(dims[0].off, {0, 1.5, 0}, 5e-3, "square to the measured line, through the third click");
    EXPECT_EQ(d.steps(), 1u);

    // X locked before the third click: the offset runs along X however far aside the click is.
    ASSERT_TRUE(d.click({0, 0, 0}));
    ASSERT_TRUE(d.click({0, 3, 0}));
    DrawToolKeys x;
    x.x = true;
    // The draw mode itself serves as the key handler's services here, so the lock acts on the same
    // state that the next click reads.
    runDrawToolKeys(d.draw.state, x, d.draw);
    ASSERT_EQ(d.draw.state.drawAxisLock, 0);
    ASSERT_TRUE(d.click({2.5, 1.0, 0}));
    dims = d.dimensions();
    ASSERT_EQ(dims.size(), 2u);
    // Much tighter than the position checks, because the lock removes the Y and Z parts altogether
    // and no picking error can remain in them.
    EXPECT_NEAR(dims[1].off.y, 0.0, 1e-9);
    EXPECT_NEAR(dims[1].off.z, 0.0, 1e-9);
    EXPECT_GT(dims[1].off.x, 1.0) << "towards the click";
    EXPECT_EQ(d.draw.state.drawAxisLock, -1) << "a placed point releases the lock";

    // A typed offset with a minus sign: laid off away from the cursor's side.
    ASSERT_TRUE(d.click({0, 0, 0}));
    ASSERT_TRUE(d.click({4, 0, 0}));
    // No mouse moves in this test, so the cursor is put in the state by hand. At (2, 5) it is on
    // the +Y side of the line, and the typed -2 turns the offset to (0, -2, 0).
    d.draw.state.cursorValid = true;
    d.draw.state.cursorPoint = {2, 5, 0};
    DrawToolKeys typed;
    // Text and Enter arrive in one call: the characters are added first, then Enter uses them.
    typed.characters = U"-2";
    typed.enter = true;
    runDrawToolKeys(d.draw.state, typed, d.draw);
    dims = d.dimensions();
    ASSERT_EQ(dims.size(), 3u);
    expectNear(dims[2].off, {0, -2, 0}, 1e-4, "typed offset");
    EXPECT_EQ(d.steps(), 3u);
}

TEST(ViewDrawTools, PointInfoBoxesCountUpAndMeasureAndAreaLeaveReadingsOnly)
{
    DrawApp d;
    {
        std::lock_guard lock(d.app.shared.dimensionsMutex);
        // Two existing labels make the next one P3. They are put straight into the list, past the
        // undo history, so the step count below includes only the tool's own edit.
        for (int i = 0; i < 2; ++i) {
            Dimension r;
            r.kind = DimPointLabel;
            d.app.shared.dimensions.push_back(r);
        }
    }
    d.draw.chooseTool(kDrawPointInfo);
    // The first click picks the annotated point and the second places its box; together they are
    // one step.
    ASSERT_TRUE(d.click({1, 2, 0}));
    ASSERT_TRUE(d.click({3, 3, 0}));
    std::vector<Dimension> dims = d.dimensions();
    ASSERT_EQ(dims.size(), 3u);
    EXPECT_EQ(dims[2].kind, DimPointLabel);
    EXPECT_STREQ(dims[2].name, "P3");
    expectNear(dims[2].a, {1, 2, 0}, 5e-3, "the annotated point");
    expectNear(dims[2].b, {3, 3, 0}, 5e-3, "the box");
    EXPECT_EQ(d.steps(), 1u);

    d.draw.chooseTool(kDrawMeasure);
    ASSERT_TRUE(d.click({0, 0, 0}));
    ASSERT_TRUE(d.click({3, 4, 0}));
    EXPECT_TRUE(d.app.viewTools.measureShown);
    EXPECT_NEAR(glm::length(d.app.viewTools.measureB - d.app.viewTools.measureA), 5.0, 1e-2);

    d.draw.chooseTool(kDrawArea);
    for (const glm::dvec3& p : {glm::dvec3(0, 0, 0), glm::dvec3(4, 0, 0), glm::dvec3(4, 3, 0)}) ASSERT_TRUE(d.click(p));
    EXPECT_FALSE(d.app.viewTools.measureShown) << "the next tool action clears the measurement";
    EXPECT_FALSE(d.app.viewTools.areaResult.shown);
    // A click on the first corner closes the outline: its corners are no drawing points, so it is found on screen.
    ASSERT_TRUE(d.click({0.01, 0.01, 0}));
    // A reference to the live result, not a copy: the next outline measured below changes what it
    // shows.
    const AreaResult& area = d.app.viewTools.areaResult;
    ASSERT_TRUE(area.shown);
    // The closing click adds no corner of its own. The three corners form a 3-4-5 triangle with
    // area 4 * 3 / 2 = 6 and perimeter 12, and on a level plane the plan area is the same.
    EXPECT_EQ(area.outline.size(), 3u);
    EXPECT_NEAR(area.area, 6.0, 1e-2);
    EXPECT_NEAR(area.planArea, 6.0, 1e-2);
    EXPECT_NEAR(area.perimeter, 12.0, 1e-2);
    // rfind with position 0 matches only at the start of the text, so the rest of the status
    // message is left open.
    EXPECT_EQ(d.app.shared.statusText().rfind("Area 6.0", 0), 0u) << d.app.shared.statusText();
    EXPECT_TRUE(d.draw.state.drawPoints.empty());

    // A right-click measures too, and the area tool keeps running for the next outline.
    for (const glm::dvec3& p : {glm::dvec3(0, 0, 0), glm::dvec3(2, 0, 0), glm::dvec3(2, 2, 0), glm::dvec3(0, 2, 0)})
        ASSERT_TRUE(d.click(p));
    d.draw.rightClick();
    EXPECT_NEAR(d.app.viewTools.areaResult.area, 4.0, 1e-2);
    EXPECT_EQ(d.draw.state.drawMode, kDrawArea);
    EXPECT_TRUE(d.entities().empty()) << "nothing is drawn by the readings";
    EXPECT_EQ(d.steps(), 1u) << "only the point info box was an edit";
}

TEST(ViewDrawTools, ShiftTurnsTheSegmentToFifteenDegreeStepsInThePlane)
{
    DrawApp d;
    d.draw.chooseTool(kDrawLine);
    ASSERT_TRUE(d.click({0, 0, 0}));
    // Just past the halfway mark of 7.5 degrees, so the segment turns up to 15 and not down to 0.
    const double a = 7.6 * kPi / 180.0;
    ASSERT_TRUE(d.click({4 * std::cos(a), 4 * std::sin(a), 0}, true));
    const std::vector<draw::Entity> made = d.entities();
    ASSERT_EQ(made.size(), 1u);
    const std::vector<glm::dvec3> ends = d.pointsOf(made[0]);
    const glm::dvec3 dir = ends[1] - ends[0];
    // The turned angle is computed, not picked, so it is held to a millionth of a degree, while
    // the length still carries the click's error.
    EXPECT_NEAR(std::atan2(dir.y, dir.x) * 180.0 / kPi, 15.0, 1e-6);
    EXPECT_NEAR(glm::length(dir), 4.0, 1e-2) << "the in-plane length is kept";
}

TEST(ViewDrawShapes, LockedPointsOffsetsAndPreviews)
{
    glm::dvec3 out;
    // On the Y axis through the base, only the target's y counts: (4, 9, 3) becomes (1, 9, 3).
    const glm::dvec3 base(1, 2, 3), snapped(4, 9, 3);
    ASSERT_TRUE(axisLockedPoint(base, {0, 2, 0}, &snapped, {}, {}, out));
    EXPECT_EQ(out, glm::dvec3(1, 9, 3)) << "a snapped target's projection on the axis";
    // A ray crossing the vertical axis above the base at height 7.
    ASSERT_TRUE(axisLockedPoint(base, {0, 0, 1}, nullptr, {-5, 2, 7}, {1, 0, 0}, out));
    EXPECT_NEAR(glm::length(out - glm::dvec3(1, 2, 7)), 0.0, 1e-12);
    // A ray parallel to the axis has no single closest point on it, so the call reports failure.
    // An axis of zero length is refused for a like reason, even with a snapped target.
    EXPECT_FALSE(axisLockedPoint(base, {0, 0, 1}, nullptr, {0, 0, 0}, {0, 0, 1}, out)) << "a ray along the axis";
    EXPECT_FALSE(axisLockedPoint(base, {0, 0, 0}, &snapped, {}, {}, out));

    const glm::dvec3 a(0, 0, 0), b(4, 0, 0), y(0, 1, 0), below(2, -3, 0);
    // Without an axis only the part along the measured line is removed, so (3, 2, 5) gives (0, 2,
    // 5). With Y locked the height is dropped too.
    EXPECT_EQ(dimensionOffset(a, b, {3, 2, 5}, nullptr), glm::dvec3(0, 2, 5));
    EXPECT_EQ(dimensionOffset(a, b, {3, 2, 5}, &y), glm::dvec3(0, 2, 0));
    ASSERT_TRUE(zelt::dimensionOffsetDirection(a, b, &below, &y, out));
    EXPECT_EQ(out, glm::dvec3(0, -1, 0)) << "the locked axis turned to the cursor's side";
    ASSERT_TRUE(zelt::dimensionOffsetDirection(a, b, &below, nullptr, out));
    EXPECT_EQ(out, glm::dvec3(0, -1, 0));
    const glm::dvec3 onLine(3, 0, 0);
    // A cursor on the measured line is on neither side of it, so no direction can be given, just
    // as with no cursor at all.
    EXPECT_FALSE(zelt::dimensionOffsetDirection(a, b, &onLine, nullptr, out));
    EXPECT_FALSE(zelt::dimensionOffsetDirection(a, b, nullptr, nullptr, out));

    const glm::dvec3 up(0, 0, 1);
    EXPECT_EQ(drawShapeSegments(kDrawArea, {a, b}, up).size(), 1u);
    EXPECT_EQ(drawShapeSegments(kDrawArea, {a, b, {4, 3, 0}}, up).size(), 3u) << "closed after the third corner";
    EXPECT_EQ(drawShapeSegments(kDrawRectangle, {a, b, {4, 3, 0}}, up).size(), 4u);
    EXPECT_GT(drawShapeSegments(kDrawCircleRadius, {a, b}, up).size(), 12u) << "the whole circle while placing";
    EXPECT_EQ(drawShapeSegments(kDrawMeasure, {a, b}, up).size(), 1u);

    char label[40];
    // The argument is how many labels exist already, so 2 gives the third name.
    pointInfoLabel(2, label);
    EXPECT_STREQ(label, "P3");
}

// The rubber band is the headset's preview builder's, at survey coordinates: segment counts by tool, the last
// point reached to the millimetre, and a two-point circle in the plane the commit gives it.
TEST(ViewDrawShapes, TheRubberBandIsTheHeadsetsPreviewAtSurveyCoordinates)
{
    // Near 6.1 million, neighbouring single-precision numbers are 0.5 apart, so coordinates kept
    // only as floats could not meet the 1e-3 checks below.
    const glm::dvec3 o(512345.25, 6123456.75, 87.5), up(0, 0, 1);
    const std::vector<glm::dvec3> four = {o, o + glm::dvec3(4, 0, 0), o + glm::dvec3(4, 3, 0), o + glm::dvec3(7, 5, 1)};
    struct Case {
        int tool;
        std::size_t points, segments;
    } const cases[] = {
        {kDrawLine, 2, 1},         {kDrawRectangle, 3, 4}, {kDrawCircle3, 3, 32}, {kDrawCircleRadius, 2, 32},
        {kDrawArc, 3, 24},         {kDrawPolyline, 4, 3},  {kDrawSpline, 4, 36},  {kDrawMeasure, 2, 1},
        {kDrawPointInfo, 2, 1},    {kDrawArea, 3, 3},      {kDrawPoint, 2, 0},
    };
    for (const Case& c : cases) {
        const std::vector<glm::dvec3> points(four.begin(), four.begin() + long(c.points));
        const std::vector<WorldSegment> band = rubberBandSegments(c.tool, points, up);
        ASSERT_EQ(band.size(), c.segments) << c.tool;
        // These are open curves, whose last segment has to end at the last point. A closed outline
        // or circle ends where it began.
        if (c.tool == kDrawSpline || c.tool == kDrawPolyline || c.tool == kDrawLine) {
            EXPECT_LT(glm::length(band.back().second - points.back()), 1e-3) << c.tool;
        }
    }
    const glm::dvec3 side(1, 0, 0);  // a circle standing on its edge, its radius point off that plane
    // The radius is the full distance to the second point, the root of 1 + 4 + 4 = 3, not its 2.83
    // within the plane. The circle still lies in the plane through the centre, so x stays
    // constant.
    const std::vector<WorldSegment> circle = rubberBandSegments(kDrawCircleRadius, {o, o + glm::dvec3(1, 2, 2)}, side);
    ASSERT_EQ(circle.size(), 32u);
    for (const WorldSegment& s : circle) {
        EXPECT_NEAR(s.first.x, o.x, 1e-3);
        EXPECT_NEAR(glm::length(s.first - o), 3.0, 1e-3);
    }
}

// The readouts beside the cursor give their lengths in the project's unit: a dimension's length and offset, a
// typed segment length, the segment to the cursor with its bearing.
TEST(DrawReadouts, TheirLengthsAreInTheProjectsUnit)
{
    struct Case {
        std::string text[2];  // the text in a metric or unstated project, in a project in feet
    };
    // Typed text is shown with a trailing underscore and takes the place of the computed offset,
    // as 2.5 does over 0.0. The bearing is measured from +X: (3, 4, 0) gives 53.1 degrees and (0,
    // -1, 1) gives -90, rising 45.
    const auto readouts = [](const LengthText& lengths) {
        return std::vector<std::string>{
            dimensionReadout(lengths, 12.3456, "2.5", 0.0, "  [X]"),
            dimensionReadout(lengths, 3.0, "", 1.25, ""),
            typedLengthReadout(lengths, "4.2"),
            segmentReadout(lengths, glm::dvec3(3, 4, 0), true),
            segmentReadout(lengths, glm::dvec3(0, -1, 1), false),
        };
    };
    const Case cases[] = {
        {{"12.346 m   offset 2.5_ m  [X]  (Enter)", "12.346 ft   offset 2.5_ ft  [X]  (Enter)"}},
        {{"3.000 m   offset 1.250 m  (click, or type a value)", "3.000 ft   offset 1.250 ft  (click, or type a value)"}},
        {{"L 4.2_ m   Enter: place   Esc: clear", "L 4.2_ ft   Enter: place   Esc: clear"}},
        {{"L 5.000 m   az 53.1\xC2\xB0   el +0.0\xC2\xB0   ORTHO", "L 5.000 ft   az 53.1\xC2\xB0   el +0.0\xC2\xB0   ORTHO"}},
        {{"L 1.414 m   az -90.0\xC2\xB0   el +45.0\xC2\xB0", "L 1.414 ft   az -90.0\xC2\xB0   el +45.0\xC2\xB0"}},
    };
    // The numbers are the same in each unit; only the suffix changes. Both kinds of foot read
    // "ft", and a project with no stated unit reads as metres.
    for (const LengthUnit unit : {LengthUnit::unstated, LengthUnit::metre, LengthUnit::foot, LengthUnit::usSurveyFoot}) {
        const std::vector<std::string> shown = readouts(LengthText{unit});
        ASSERT_EQ(shown.size(), std::size(cases));
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].text[isFeet(unit) ? 1 : 0]);
    }
}

}  // namespace
}  // namespace zelt
