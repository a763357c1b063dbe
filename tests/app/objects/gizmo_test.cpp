// The object gizmo in an App without a window, seen by a camera: which selection carries it, the pixel limits
// of its handles, snapped moves and turns with one undo step per kept drag, and the put-back.
#include <cmath>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/meshes/mesh_edit_fixture.h"
#include "app/objects/gizmo.h"

namespace zelt {
namespace {

struct Gizmo : test::MeshEditFixture {
    std::uint32_t object = 0, other = 0;
    ObjectGizmo* gizmo = nullptr;
    void SetUp() override
    {
        MeshEditFixture::SetUp();
        gizmo = app->objectEdits.gizmo.get();
        object = group({addLine({-1, 0, 0}, {1, 0, 0}), addLine({0, -1, 0}, {0, 1, 0})}, "Cross");
        other = group({addLine({3, 3, 0}, {4, 3, 0})}, "Stick");
        app->objectEdits.selectObject(object);
    }
    std::uint32_t addLine(const glm::dvec3& p, const glm::dvec3& q)
    {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            return (id = d.addLine(d.createPoint(p, "0"), d.createPoint(q, "0"), "0")) != 0;
        });
        return id;
    }
    std::uint32_t group(const std::vector<std::uint32_t>& entities, const char* name)
    {
        {
            std::lock_guard editLock(app->shared.editMutex);
            std::lock_guard stateLock(app->shared.stateMutex);
            app->shared.selectEntities(entities);
        }
        std::string text;
        EXPECT_TRUE(app->objectEdits.createObject(name, 0, text)) << text;
        return app->objectEdits.singleSelectedObject();
    }
    draw::Object placed()
    {
        std::lock_guard lock(app->shared.stateMutex);
        return *app->shared.drawing.findObject(object);
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
};

TEST_F(Gizmo, OnlyOneUnlockedWholeObjectCarriesIt)
{
    EXPECT_EQ(gizmo->object(), object);
    app->objectEdits.selectObject(other);
    {
        // Both objects: select the second's lines as well.
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        const auto more = app->shared.linesInObject(object);
        app->shared.selectedLines.insert(app->shared.selectedLines.end(), more.begin(), more.end());
    }
    EXPECT_EQ(gizmo->object(), 0u) << "two objects";
    app->objectEdits.selectObject(object);
    app->shared.setSelectedObject(object);
    EXPECT_EQ(gizmo->object(), 0u) << "a part picked on its own";
    app->shared.setSelectedObject(0);
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findObject(object)->f |= draw::kObjectLocked;
        return true;
    });
    EXPECT_EQ(gizmo->object(), 0u) << "locked";
}

TEST_F(Gizmo, HandlesAreHitWithinTheirPixelLimitsOutsideTheDeadZone)
{
    const GizmoGeometry g = gizmo->geometry(object);
    ASSERT_TRUE(g.valid);
    const glm::vec2 along = glm::normalize(g.tip[0] - g.pivot), across(-along.y, along.x);
    const glm::vec2 mid = g.pivot + (g.tip[0] - g.pivot) * 0.5f;
    EXPECT_EQ(gizmo->hitTest(mid + across * 6.5f), 0);
    EXPECT_NE(gizmo->hitTest(mid + across * 7.5f), 0);
    EXPECT_NE(gizmo->hitTest(g.pivot + along * 8.0f + across * 3.0f), 0) << "inside the 10 px dead zone";
    const std::vector<glm::vec2>& ring = g.rings[2];
    ASSERT_GT(ring.size(), 10u);
    const glm::vec2 onRing = (ring[5] + ring[6]) * 0.5f;
    const glm::vec2 out = glm::normalize(onRing - g.pivot);
    EXPECT_EQ(gizmo->hitTest(onRing + out * 5.5f), 5);
    EXPECT_NE(gizmo->hitTest(onRing + out * 6.5f), 5);
}

TEST_F(Gizmo, SnappedDragsAreOneUndoStepAndThePutBackRestoresEverything)
{
    const GizmoGeometry g = gizmo->geometry(object);
    ASSERT_TRUE(g.valid);
    const glm::dvec3 start = placed().pv;
    const glm::vec2 grab = g.pivot + (g.tip[0] - g.pivot) * 0.6f;
    const glm::vec2 pixelsPerMetre = (g.tip[0] - g.pivot) / float(g.length);
    const std::size_t before = steps();

    gizmo->beginDrag(0, grab);
    ASSERT_TRUE(gizmo->dragging());
    for (int step = 1; step <= 3; ++step) gizmo->drag(grab + pixelsPerMetre * (0.1f * float(step) + 0.02f), true);
    EXPECT_NEAR(gizmo->amount, 0.3, 1e-12);
    const glm::dvec3 xAxis(g.rotation[0][0], g.rotation[1][0], g.rotation[2][0]);
    EXPECT_NEAR(glm::distance(placed().pv, start + 0.3 * xAxis), 0.0, 1e-9);
    gizmo->endDrag(true);
    EXPECT_EQ(steps(), before + 1);

    // Back to where it started: nothing to record.
    const GizmoGeometry h = gizmo->geometry(object);
    gizmo->beginDrag(0, grab);
    gizmo->drag(grab + pixelsPerMetre * 0.5f, false);
    gizmo->drag(grab, false);
    gizmo->endDrag(true);
    EXPECT_EQ(steps(), before + 1);

    // A ring turns it in 15 degree steps; Esc puts it back.
    const std::string drawingBefore = state();
    const std::vector<glm::vec2>& ring = h.rings[2];
    gizmo->beginDrag(5, ring[0]);
    gizmo->drag(ring[6], true);  // an eighth of the way round the ring
    EXPECT_NE(gizmo->amount, 0.0);
    EXPECT_EQ(std::fmod(gizmo->amount, 15.0), 0.0) << gizmo->amount;
    EXPECT_NE(state(), drawingBefore);
    gizmo->endDrag(false);
    EXPECT_EQ(state(), drawingBefore);
    EXPECT_EQ(steps(), before + 1);
}

// The headset moves the other object's line while the gizmo turns the cross: Esc turns the cross back exactly
// and leaves the headset's edit in the drawing.
TEST_F(Gizmo, ThePutBackKeepsALineTheHeadsetEditedDuringTheDrag)
{
    const GizmoGeometry g = gizmo->geometry(object);
    ASSERT_TRUE(g.valid);
    const draw::Object start = placed();
    std::vector<draw::DrawPoint> crossBefore;
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.p.x < 2.0) crossBefore.push_back(p);
    }
    gizmo->beginDrag(5, g.rings[2][0]);
    gizmo->drag(g.rings[2][6], false);
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (auto& line : app->shared.lines)
            if (line.a.x > 2.5) line.b.y = 7.0;  // the stick's far end, in the headset's line record
        app->shared.lineGeneration.fetch_add(1);
    }
    gizmo->drag(g.rings[2][9], false);
    gizmo->endDrag(false);

    std::lock_guard lock(app->shared.stateMutex);
    app->shared.absorbLineEdits();
    const draw::Drawing& d = app->shared.drawing;
    for (const draw::DrawPoint& p : crossBefore) {
        ASSERT_NE(d.findPoint(p.id), nullptr);
        EXPECT_EQ(d.findPoint(p.id)->p, p.p) << "point " << p.id;
    }
    EXPECT_EQ(d.findObject(object)->rt, start.rt);
    EXPECT_EQ(d.findObject(object)->pv, start.pv);
    bool headsetEditKept = false;
    for (const draw::DrawPoint& p : d.points) headsetEditKept |= p.p.x > 3.5 && std::abs(p.p.y - 7.0) < 1e-6;
    EXPECT_TRUE(headsetEditKept);
}

// The headset moves the stick's line before the turn is taken in and again during it; the kept turn's undo
// step holds the turn alone, so Ctrl+Z turns the cross back and both headset edits stay.
TEST_F(Gizmo, UndoOfAKeptDragTakesBackOnlyTheDrag)
{
    const GizmoGeometry g = gizmo->geometry(object);
    ASSERT_TRUE(g.valid);
    const draw::Object start = placed();
    std::vector<draw::DrawPoint> crossBefore;
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.p.x < 2.0) crossBefore.push_back(p);
    }
    const auto headsetMovesStickEnd = [&](bool far, double y) {
        std::lock_guard lock(app->shared.stateMutex);
        for (auto& line : app->shared.lines)
            if (line.a.x > 2.5) (far ? line.b : line.a).y = y;
        app->shared.lineGeneration.fetch_add(1);
    };
    headsetMovesStickEnd(false, -2.0);  // not taken in yet when the drag begins
    const std::size_t before = steps();
    gizmo->beginDrag(5, g.rings[2][0]);
    gizmo->drag(g.rings[2][6], false);
    headsetMovesStickEnd(true, 7.0);
    gizmo->drag(g.rings[2][9], false);
    gizmo->endDrag(true);
    ASSERT_EQ(steps(), before + 1);
    EXPECT_NE(placed().rt, start.rt);
    undo();

    std::lock_guard lock(app->shared.stateMutex);
    app->shared.absorbLineEdits();
    const draw::Drawing& d = app->shared.drawing;
    for (const draw::DrawPoint& p : crossBefore) {
        ASSERT_NE(d.findPoint(p.id), nullptr);
        EXPECT_EQ(d.findPoint(p.id)->p, p.p) << "point " << p.id;
    }
    EXPECT_EQ(d.findObject(object)->rt, start.rt);
    bool nearEndKept = false, farEndKept = false;
    for (const draw::DrawPoint& p : d.points) {
        nearEndKept |= p.p.x > 2.5 && p.p.x < 3.5 && std::abs(p.p.y + 2.0) < 1e-6;
        farEndKept |= p.p.x > 3.5 && std::abs(p.p.y - 7.0) < 1e-6;
    }
    EXPECT_TRUE(nearEndKept) << "the edit from before the drag";
    EXPECT_TRUE(farEndKept) << "the edit made during the drag";
}

// The headset edits a face of its own while the gizmo turns the cross: Esc, and the undo of the kept turn, take
// back the turn with the cross's face on its points and keep the headset's edit.
TEST_F(Gizmo, ThePutBackAndTheUndoKeepAFaceTheHeadsetEditedDuringTheDrag)
{
    const auto faces = [&] {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces;
    };
    const GizmoGeometry g = gizmo->geometry(object);
    ASSERT_TRUE(g.valid);
    const glm::dvec3 startTurn = placed().rt;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "undo of the kept turn" : "Esc");
        Face cross, headset;
        cross.vertices = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
        headset.vertices = {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}};
        {
            std::lock_guard lock(app->shared.facesMutex);
            app->shared.faces = {cross, headset};
        }
        app->shared.facesRevision.fetch_add(1);
        app->shared.syncFacesToPoints();  // as a frame does: the cross's face ties itself to the cross's points
        const std::vector<Face> start = faces();
        ASSERT_EQ(start[0].cornerPointIds.size(), 4u);

        gizmo->beginDrag(5, g.rings[2][0]);
        gizmo->drag(g.rings[2][6], false);
        app->shared.syncFacesToPoints();
        {
            std::lock_guard lock(app->shared.facesMutex);
            app->shared.faces[1].vertices[2].z = 0.5;
            app->shared.faces[1].colour = {255, 0, 0, 255};
        }
        app->shared.facesRevision.fetch_add(1);
        gizmo->drag(g.rings[2][9], false);
        app->shared.syncFacesToPoints();
        EXPECT_NE(faces()[0].vertices, start[0].vertices) << "the cross's face turns with it";
        gizmo->endDrag(keep);
        if (keep) undo();

        const std::vector<Face> now = faces();
        ASSERT_EQ(now.size(), 2u);
        EXPECT_EQ(now[0].vertices, start[0].vertices);
        EXPECT_EQ(now[1].vertices[2].z, 0.5) << "the headset's edit";
        EXPECT_EQ(now[1].colour[0], 255);
        EXPECT_EQ(placed().rt, startTurn);
    }
}

TEST_F(Gizmo, ATurnThatMovesNoPointIsStillOneUndoStep)
{
    // A single Point at the pivot: turning the object moves nothing, yet the object turned.
    std::uint32_t point = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        point = d.createPoint({7, 7, 0}, "0");
        d.findPoint(point)->f |= draw::kPointStandalone;
        return true;
    });
    app->viewObjects.clearSelection();
    app->commands.cadView.selectedPointIds() = {point};
    std::string text;
    ASSERT_TRUE(app->objectEdits.createObject("Marker", 0, text)) << text;
    object = app->objectEdits.singleSelectedObject();
    ASSERT_NE(object, 0u);
    const GizmoGeometry g = gizmo->geometry(object);
    ASSERT_TRUE(g.valid);
    const std::size_t before = steps();
    gizmo->beginDrag(5, g.rings[2][0]);
    gizmo->drag(g.rings[2][6], true);
    gizmo->endDrag(true);
    EXPECT_NE(placed().rt, glm::dvec3(0.0));
    EXPECT_EQ(steps(), before + 1);
}

}  // namespace
}  // namespace zelt
