// The passes the frame loop runs over the selection and the attached geometry, driven through the loop's own
// step in an App without a window: locked layers leave the selection once with one message, a touched object
// becomes the whole object (a locked one leaves), and attached surfaces and dimensions follow their object.
#include <algorithm>
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/view/tools/object_tools.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include <cstring>

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"
#include "scene/placement_delta.h"

namespace zelt {
namespace {

// Fills the selections and attached geometry by hand, runs one step of the loop through frame(),
// and reads back the selection, status text, edit counter and geometry. Lines are selected in the
// shared state, points in the view's id list and faces by index in the object tools, so each kind
// is set and checked on its own. A lock or flag set by a test takes effect on the selection at the
// next frame(). The selection helpers lock editMutex before stateMutex.
struct FramePasses : test::AppFixture {
    void SetUp() override
    {
        // The override replaces the base set-up, so it has to be called explicitly, and before app
        // is used.
        AppFixture::SetUp();
        std::vector<Layer> layers(3);
        // The positions matter: lockLayer takes an index, so 1 locks A and 2 locks B.
        std::strcpy(layers[0].name, "0");
        std::strcpy(layers[1].name, "A");
        std::strcpy(layers[2].name, "B");
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers = layers;
    }
    void lockLayer(int index, bool locked)
    {
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers[std::size_t(index)].locked = locked ? 1 : 0;
    }
    std::uint32_t addLine(const glm::dvec3& a, const glm::dvec3& b, const char* layer = "0")
    {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            return (id = d.addLine(d.createPoint(a, layer), d.createPoint(b, layer), layer)) != 0;
        });
        return id;
    }
    // An object of the given lines (made through the view, as a user groups them).
    std::uint32_t group(const std::vector<std::uint32_t>& entities, const char* name)
    {
        selectEntities(entities);
        std::string text;
        EXPECT_TRUE(app->commands.cadView.createObject(name, text)) << text;
        std::lock_guard lock(app->shared.stateMutex);
        // The id is read from the first line's owner, so the list of entities must not be empty.
        return app->shared.drawing.findEntity(entities.front())->ob;
    }
    void selectEntities(const std::vector<std::uint32_t>& entities)
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectEntities(entities);
    }
    std::vector<std::uint32_t> selectedEntities()
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        return app->shared.selectedEntityIds();
    }
    // Hands out the view's own list by reference, so a test can assign to it to select points.
    std::vector<std::uint32_t>& points() { return app->commands.cadView.selectedPointIds(); }
    void frame() { app->vr.absorbVrChanges(); }
};

TEST_F(FramePasses, LockedLayersLeaveEverySelectionOnceNamingTheFirstLayerMet)
{
    const std::uint32_t onA = addLine({0, 0, 0}, {1, 0, 0}, "A"), onB = addLine({0, 1, 0}, {1, 1, 0}, "B");
    // A line on B inside an object that sits on A goes too, named by the object's layer.
    const std::uint32_t inObject = addLine({0, 2, 0}, {1, 2, 0}, "B");
    const std::uint32_t object = group({inObject}, "Crate");
    app->shared.editDrawing([&](draw::Drawing& d) {
        // The object now sits on A while its line stays on B, so looking at the line's own layer
        // and at the object's gives different answers.
        std::strcpy(d.findObject(object)->li, "A");
        return true;
    });
    std::uint32_t pointOnB = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        pointOnB = d.createPoint({5, 5, 5}, "B");
        // Marked standalone so that the point is a pick in its own right and not merely the end of
        // a line.
        d.findPoint(pointOnB)->f |= draw::kPointStandalone;
        return true;
    });
    {
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces.resize(2);
        std::strcpy(app->shared.faces[0].layer, "B");
        std::strcpy(app->shared.faces[1].layer, "A");
    }

    // With nothing locked nothing is touched and the edit counter stays.
    selectEntities({onA, onB, inObject});
    points() = {pointOnB};
    frame();
    // Read after a first frame, which may still take in changes from the setup; only the second
    // frame has to leave the counter alone.
    const std::uint64_t counter = app->shared.editCounter.load();
    frame();
    EXPECT_EQ(app->shared.editCounter.load(), counter);

    // A's line is the first selected item met, so A is named.
    lockLayer(1, true);
    lockLayer(2, true);
    // Faces 0 and 1 are on B and A, both locked now, while 7 lies beyond the two faces and has no
    // layer to look up.
    app->viewObjects.selectedFaces = {0, 1, 7};
    // Emptied so that the text checked below can only come from this frame.
    app->shared.setStatus("");
    frame();
    EXPECT_TRUE(selectedEntities().empty());
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(app->viewObjects.selectedFaces, std::vector<std::int32_t>{7}) << "an index past the list stays";
    EXPECT_GT(app->shared.editCounter.load(), counter);
    EXPECT_EQ(app->shared.statusText(),
              "Layer 'A' is locked: nothing on it can be selected or changed -- unlock the layer first");

    // The next frame finds nothing to drop and says nothing.
    app->shared.setStatus("quiet");
    // The placeholder text and this counter would both change if the pass reported or dropped the
    // same items a second time.
    const std::uint64_t after = app->shared.editCounter.load();
    frame();
    EXPECT_EQ(app->shared.statusText(), "quiet");
    EXPECT_EQ(app->shared.editCounter.load(), after);

    // With only B locked, A's line may be selected again.
    lockLayer(1, false);
    lockLayer(2, true);
    selectEntities({onA, onB});
    frame();
    // A's line stays, so the first item dropped is the one on B and the message names that layer.
    EXPECT_EQ(selectedEntities(), std::vector<std::uint32_t>{onA});
    EXPECT_EQ(app->shared.statusText(), "Layer 'B' is locked: nothing on it can be selected or changed -- unlock the layer first");
}

TEST_F(FramePasses, OneLineOfAnObjectBecomesTheWholeObjectAndALockedOneLeaves)
{
    const std::uint32_t a = addLine({0, 0, 0}, {1, 0, 0}), b = addLine({1, 0, 0}, {1, 1, 0});
    const std::uint32_t object = group({a, b}, "Frame");
    std::uint32_t loosePoint = 0, onLine = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        loosePoint = d.createPoint({3, 3, 0});
        d.findPoint(loosePoint)->f |= draw::kPointStandalone;
        // No line uses this point; it belongs to the object through its owner id alone, so
        // completing the object has to add it to the point selection separately.
        d.findPoint(loosePoint)->ob = object;
        // A standalone Point that a line of the object also uses is no separate pick.
        onLine = d.findEntity(a)->pts[0];
        d.findPoint(onLine)->f |= draw::kPointStandalone;
        return true;
    });
    app->viewObjects.clearSelection();
    selectEntities({b});
    {
        // Only the one line, as a click on it leaves it.
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        // Whichever line is left, the frame has to bring in the other one as well.
        app->shared.selectedLines.resize(1);
    }
    frame();
    std::vector<std::uint32_t> entities = selectedEntities();
    // The order in which the lines were added does not matter here, so both sides are sorted by id
    // before comparing.
    std::sort(entities.begin(), entities.end());
    EXPECT_EQ(entities, (std::vector<std::uint32_t>{std::min(a, b), std::max(a, b)}));
    // The end point of line a is flagged standalone too but must not appear, since selecting the
    // line already covers it.
    EXPECT_EQ(points(), std::vector<std::uint32_t>{loosePoint});

    app->shared.editDrawing([&](draw::Drawing& d) {
        // Locked while it is already selected in full, so the next frame has to take out the lines
        // and the loose point together.
        d.findObject(object)->f |= draw::kObjectLocked;
        return true;
    });
    frame();
    EXPECT_TRUE(selectedEntities().empty());
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(app->shared.statusText(), "Object 'Frame' is locked -- not selected (unlock it in Properties or Layers)");
}

TEST_F(FramePasses, AttachedGeometryFollowsItsObjectAndUndoAndLetsGoWhenItIsDeleted)
{
    const std::uint32_t a = addLine({1, 0, 0}, {2, 0, 0});
    const std::uint32_t object = group({a}, "Post");
    draw::Object placed;
    {
        std::lock_guard lock(app->shared.stateMutex);
        placed = *app->shared.drawing.findObject(object);
    }
    const glm::dvec3 pivot = placed.pv;
    // Set relative to the pivot, so the expected results hold wherever grouping put it: a quarter
    // turn about z takes pivot + (1,0,0) to pivot + (0,1,0).
    const glm::dvec3 corner = pivot + glm::dvec3(1, 0, 0);
    {
        Surface3d s;
        s.vertices = {corner};
        s.planePoint = corner;
        s.planeNormal = {1, 0, 0};
        s.sourceObject = object;
        // This is the placement the geometry was last in step with. It equals the object's present
        // one, so the first frame has nothing to move.
        s.sourcePlacement = placementToArray(placementOf(placed));
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces = {s};
    }
    {
        Dimension d;
        d.a = corner;
        d.b = pivot;
        d.dir = {1, 0, 0};
        d.object = std::int32_t(object);
        d.placement = placementToArray(placementOf(placed));
        std::lock_guard lock(app->shared.dimensionsMutex);
        app->shared.dimensions = {d};
    }
    // Returns a copy made under the lock, so each call shows the present state and no reference
    // outlives the lock.
    auto surface = [&] {
        std::lock_guard lock(app->shared.surfacesMutex);
        return app->shared.surfaces.at(0);
    };
    auto dimension = [&] {
        std::lock_guard lock(app->shared.dimensionsMutex);
        return app->shared.dimensions.at(0);
    };
    // A turn goes through floating-point arithmetic, so points are compared within a tolerance
    // rather than exactly.
    auto near = [](const glm::dvec3& p, const glm::dvec3& q) { return glm::length(p - q) < 1e-9; };

    const std::uint64_t surfacesBefore = app->shared.surfacesRevision.load();
    frame();
    EXPECT_EQ(app->shared.surfacesRevision.load(), surfacesBefore) << "an unchanged placement changes nothing";

    // There is no frame() between this call and the checks: the edit itself has to carry the
    // surface and the dimension along.
    ASSERT_TRUE(app->objectEdits.setObjectXform(object, pivot, {0, 0, 90}, {1, 1, 1}));
    EXPECT_TRUE(near(surface().vertices[0], pivot + glm::dvec3(0, 1, 0)));
    // The normal is a direction, so it turns with the object but must not pick up the pivot's
    // offset as a point does.
    EXPECT_TRUE(near(surface().planeNormal, {0, 1, 0}));
    EXPECT_TRUE(near(dimension().a, pivot + glm::dvec3(0, 1, 0)));
    EXPECT_TRUE(near(dimension().dir, {0, 1, 0}));

    ASSERT_TRUE(app->commands.undoRedo(true));
    // The geometry is checked only after a frame, which has to carry it from pivot + (0,1,0) back
    // to pivot + (1,0,0).
    frame();
    EXPECT_TRUE(near(surface().vertices[0], corner)) << "back with the undone turn, on the next frame";
    EXPECT_TRUE(near(surface().planeNormal, {1, 0, 0}));
    EXPECT_TRUE(near(dimension().a, corner));

    app->shared.editDrawing([&](draw::Drawing& d) {
        // Erased straight from the drawing and not through deleteObject, so it is left to the next
        // frame to notice that the owner is gone.
        d.eraseObject(object);
        return true;
    });
    frame();
    EXPECT_EQ(dimension().object, 0) << "let go";
    EXPECT_TRUE(near(dimension().a, corner)) << "and left where it stood";
    // The surface is still in the list, now without an owner, whereas deleteObject removes the
    // surfaces of what it deletes.
    EXPECT_EQ(surface().sourceObject, 0u);
}

}  // namespace
}  // namespace zelt
