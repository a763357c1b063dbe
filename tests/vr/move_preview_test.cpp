// The Move tool's picks and its move, copy and extrude; the drawing tools' rubber band by table; the tool
// preview of the Move tool and the work plane's grid.
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "vr/drawing_lines.h"
#include "vr/edit_commit.h"
#include "vr/move_tool.h"
#include "vr/scene_overlays.h"
#include "vr/session_record.h"
#include "vr/shape_preview.h"
#include "vr/tool_actions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt {
namespace {

// Sets up the Move tool, number 8, with both hands tracked. The tests then switch moveMode: 0
// moves, 1 copies and 2 extrudes.
struct MoveFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    void SetUp() override
    {
        s.shared = &shared;
        s.handValid = {true, true};
        s.frameScale = 1.0f;
        shared.drawTool.store(8);
    }
    // One pick with hand 1. The tip has to be placed before the step runs, and the comma operator
    // guarantees that order.
    void pick(const glm::vec3& p) { s.tipWorld[1] = p, vrToolStep(s, 1, 1); }
    // Takes stateMutex itself, so the tests call it outside their own locked blocks.
    std::size_t lines()
    {
        std::lock_guard lock(shared.stateMutex);
        return shared.lines.size();
    }
};

// The steps build on each other: the line count goes from 1 to 4 with the extrusion, to 5 with the
// first copy and to 6 with the second, and the final move adds none. The order of the picks
// therefore matters.
TEST_F(MoveFixture, ExtrudeJoinsEndsCopyKeepsTheCopiesSelectedAndObjectsRefuseExtrude)
{
    pick({0, 0, 0});
    // With nothing selected, the pick only produces the hint and is not kept as a start point.
    // Otherwise the next pick would count as the destination.
    EXPECT_EQ(s.hudToast, "Move: select lines first");
    EXPECT_TRUE(s.snap.placedPoints.empty());

    VrEditContext context{shared, s.vrLineSel, s.cloudOrigin};
    commitShape(context, 0, {{0, 0, 0}, {1, 0, 0}});
    s.vrLineSel = {0};
    shared.moveMode.store(2);
    // The tip is about 0.0014 from the line's end at (1, 0, 0), close enough to snap. The offset
    // is then measured from the exact end.
    pick({1.001f, 0.001f, 0});
    EXPECT_EQ(s.snap.placedPoints[0], glm::vec3(1, 0, 0)) << "the pick snaps to the selected line's end";
    EXPECT_EQ(s.hudToast, "Extrude: pick destination");
    // The offset is (1, 1, 0) - (1, 0, 0) = (0, 1, 0). One line gives one copy, and its two ends
    // give one joining line each.
    pick({1, 1, 0});
    EXPECT_EQ(lines(), 4u) << "a line, its copy and two joining lines";
    EXPECT_EQ(s.hudToast, "Extruded");

    shared.moveMode.store(1);
    // The selection is set back to the original line, so that the copy starts from z = 0 and its
    // height shows the offset alone.
    s.vrLineSel = {0};
    pick({0, 0, 0});
    pick({0, 0, 2});
    ASSERT_EQ(s.vrLineSel.size(), 1u);
    {
        // The selection holds indices into shared.lines, so the lookup takes the same lock that
        // guards that vector.
        std::lock_guard lock(shared.stateMutex);
        EXPECT_NEAR(shared.lines[std::size_t(s.vrLineSel[0])].a.z, 2.0, 1e-6) << "the copy is the selection";
    }
    EXPECT_EQ(lines(), 5u);
    // The next frame's exchange with the desktop keeps the copy selected, and a second copy continues the series.
    exchangeLineSelection(s);
    ASSERT_EQ(s.vrLineSel.size(), 1u);
    {
        std::lock_guard lock(shared.stateMutex);
        EXPECT_NEAR(shared.lines[std::size_t(s.vrLineSel[0])].a.z, 2.0, 1e-6) << "the desktop hears of the copy";
    }
    EXPECT_EQ(shared.selectedLines, s.vrLineSel);
    // Again an offset of 2 along z. The result at z = 4 can only come from the first copy at z =
    // 2, since copying the original once more would end at 2.
    pick({0, 0, 2});
    pick({0, 0, 4});
    exchangeLineSelection(s);
    EXPECT_EQ(lines(), 6u);
    ASSERT_EQ(s.vrLineSel.size(), 1u);
    {
        std::lock_guard lock(shared.stateMutex);
        EXPECT_NEAR(shared.lines[std::size_t(s.vrLineSel[0])].a.z, 4.0, 1e-6) << "the second copy, from the first";
    }

    shared.moveMode.store(0);
    // The lambda is called on the spot so that its lock is released before the picks, which
    // themselves add to vrEdits.
    const std::size_t steps = [&] {
        std::lock_guard lock(shared.vrEditMutex);
        return shared.vrEdits.size();
    }();
    pick({0.5f, 0.5f, 0.5f});
    // Start and destination are equal, so the offset is zero.
    pick({0.5f, 0.5f, 0.5f});
    std::lock_guard lock(shared.vrEditMutex);
    EXPECT_EQ(shared.vrEdits.size(), steps + 1) << "a move by nothing still records its step";
}

// The circle is lifted by 1 along its normal in mode 2, the extrusion. Its point list includes the
// centre, which gets no joining line, hence one line fewer than there are points.
TEST(VrMoveCopyExtrude, ACircleJoinsOnlyItsRimPoints)
{
    draw::Drawing d;
    const std::uint32_t circle = d.addCircle(d.createPoint({0, 0, 0}), 1.0, {0, 0, 1}, "0");
    ASSERT_NE(circle, 0u);
    std::vector<std::uint32_t> ids{circle};
    ASSERT_TRUE(moveCopyExtrude(d, ids, 2, {0, 0, 1}));
    std::size_t lines = 0;
    for (const draw::Entity& e : d.entities) lines += e.k == draw::KindLine ? 1 : 0;
    // The circle is looked up again by id after the extrusion, because adding entities can move
    // the elements of a vector and leave an earlier pointer dangling.
    EXPECT_EQ(lines, d.findEntity(circle)->pts.size() - 1);
    std::vector<std::uint32_t> none;
    // An empty selection is refused with false.
    EXPECT_FALSE(moveCopyExtrude(d, none, 0, {1, 0, 0}));
}

// Each row gives a tool number, the points placed so far and the expected segment count. A
// polyline has one segment fewer than points, and the spline uses 12 per span, so three spans make
// 36. Three collinear points define no circle, so those rows expect nothing.
TEST(VrShapePreview, EachToolsRubberBand)
{
    const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(2, 1, 0);
    const struct Case {
        const char* what;
        int tool;
        std::vector<glm::vec3> points;
        std::size_t segments;
    } cases[] = {
        {"one point: nothing", 0, {a}, 0},        {"line", 0, {a, b}, 1},
        {"rectangle of two points", 1, {a, b}, 1}, {"rectangle", 1, {a, b, c}, 4},
        {"circle 3pt", 2, {a, b, c}, 32},         {"collinear circle", 2, {a, b, {2, 0, 0}}, 0},
        {"circle c+r of two points", 3, {a, b}, 32}, {"arc", 4, {a, c, d}, 24},
        {"collinear arc", 4, {a, b, {2, 0, 0}}, 0}, {"dimension", 5, {a, b}, 1},
        {"polyline", 6, {a, b, c, d}, 3},         {"spline of four points", 7, {a, b, c, d}, 36},
        {"the Move tool", 8, {a, b}, 0},
    };
    std::vector<PreviewSegment3> out;
    for (const Case& k : cases) {
        // The same vector serves all rows. The collinear row expects 0 right after a row of 32, so
        // each call has to clear old segments.
        buildShapePreview(k.tool, k.points, out);
        EXPECT_EQ(out.size(), k.segments) << k.what;
    }
    buildShapePreview(7, {a, b, c, d}, out);
    EXPECT_LT(glm::length(out.back()[1] - d), 1e-6f) << "the spline ends on its last point";
    buildShapePreview(3, {a, b}, out);
    // The radius is the distance from a to b, which is 1, so each segment starts at that distance
    // from the centre a.
    for (const PreviewSegment3& s : out) EXPECT_NEAR(glm::length(s[0] - a), 1.0f, 1e-5f);
    // An arc passes through its middle point: the short way, or the long way once the middle is moved across.
    for (const glm::vec3& middle : {glm::vec3(1, -1, 0), glm::vec3(1, 1, 0)}) {
        // Both middles put the arc on the circle of radius 1 about (1, 0, 0), one half below and
        // one above. A half circle in 24 steps has steps of about 0.13, so some segment end lies
        // within 0.15 of the middle, while the wrong half would stay more than 1 away.
        buildShapePreview(4, {{0, 0, 0}, middle, {2, 0, 0}}, out);
        float nearest = 1e9f;
        for (const PreviewSegment3& s : out) nearest = std::min(nearest, glm::length(s[1] - middle));
        EXPECT_LT(nearest, 0.15f) << middle.y;
        EXPECT_LT(glm::length(out.back()[1] - glm::vec3(2, 0, 0)), 1e-5f);
    }
}

TEST_F(MoveFixture, TheMovePreviewShowsTheMovedLinesAndTheirJoinsAndTheGridIsClamped)
{
    VrEditContext context{shared, s.vrLineSel, s.cloudOrigin};
    // The two lines meet at (1, 0, 0), so their four ends are three distinct points. The shared
    // corner gets a single join.
    commitSegmentsAsLines(context, {{glm::vec3(0, 0, 0), glm::vec3(1, 0, 0)}, {glm::vec3(1, 0, 0), glm::vec3(1, 1, 0)}});
    s.vrLineSel = {0, 1};
    // The start point is set directly in place of a first pick. With the tip at (0, 0, 1), the
    // preview shows an offset of 1 along z.
    s.snap.placedPoints = {{0, 0, 0}};
    s.tipWorld[1] = {0, 0, 1};
    shared.moveMode.store(2);
    std::vector<PreviewSegment3> segments;
    toolPreviewSegments(s, segments);
    EXPECT_EQ(segments.size(), 2u + 3u) << "two moved lines and one join per distinct end";

    s.plane.workPlaneActive = true;
    s.plane.workPlaneNormal = {0, 0, 1};
    // Both settings lie outside their limits: 1000 is cut to 200 and 0.001 raised to 0.02.
    // Unclamped, they would ask for a million lines in each direction.
    shared.planeGridSize.store(1000);
    shared.planeGridSpacing.store(0.001f);
    std::vector<VrVertex> grid;
    planeGridLines(s, grid);
    // Six vertices belong to the foot and each line takes two. 200 / 0.02 = 10,000 gaps need
    // 10,001 lines per direction, 20,002 in all.
    const std::size_t lines = (grid.size() - 6) / 2;
    EXPECT_EQ(lines, 2u * (200 / 0.02 + 1)) << "size 200 at spacing 0.02, plus the foot";
    EXPECT_NEAR(std::fabs(grid[0].y), 100.0f, 1e-3f) << "the grid spans 200";
}

}  // namespace
}  // namespace zelt
