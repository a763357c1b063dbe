// Explode and delete of an object in an App without a window: the faces, the attached 3D surfaces and the
// dimensions go to the parent (explode) or go / are let go (delete), and the one undo step gives all of them
// back attached, so they follow the object again.
#include <gtest/gtest.h>
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/panels/docked/desk_panels.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/vr_shared.h"

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"
#include "app/document/document.h"
#include "scene/placement_delta.h"
#include "scene/undo_stack.h"

namespace zelt {
namespace {

// Hangs faces, a surface and a dimension on objects by id, makes one edit, and compares who owns
// what before, after and once it is undone. The line and group helpers build the objects, attach
// and faceOf give them geometry, and the owner lists are read back in stored order, so a
// comparison checks position as well as ownership. Owner 0 means no object. The helpers take the
// locks they need themselves, so the tests close their own lock scopes before calling one.
struct ExplodeDelete : test::AppFixture {
    std::uint32_t outer = 0;
    std::uint32_t addLine(const glm::dvec3& a, const glm::dvec3& b)
    {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            // The id leaves through the capture, because the lambda's return value only says
            // whether a line was made; an id of 0 counts as failure.
            return (id = d.addLine(d.createPoint(a, "0"), d.createPoint(b, "0"), "0")) != 0;
        });
        return id;
    }
    std::uint32_t group(const std::vector<std::uint32_t>& entities, const char* name)
    {
        {
            // Selecting needs both locks, editMutex first and then stateMutex. The block ends
            // before createObject, which is therefore called with neither of them held here.
            std::lock_guard editLock(app->shared.editMutex);
            std::lock_guard stateLock(app->shared.stateMutex);
            app->shared.selectEntities(entities);
        }
        std::string text;
        EXPECT_TRUE(app->commands.cadView.createObject(name, text)) << text;
        // Relies on createObject leaving the new object as the only selected one; its id is read
        // from that selection.
        return app->objectEdits.singleSelectedObject();
    }
    Face faceOf(std::uint32_t object, double x)
    {
        Face f;
        f.vertices = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
        f.objectId = object;
        return f;
    }
    void attach(std::uint32_t object)
    {
        draw::Object o;
        {
            std::lock_guard lock(app->shared.stateMutex);
            // Copied under the lock so that the placement can be worked out after it is released.
            // The result is dereferenced unchecked, so attach needs the id of an existing object.
            o = *app->shared.drawing.findObject(object);
        }
        Surface3d surface;
        surface.vertices = {{0, 0, 0}};
        surface.sourceObject = object;
        // Records the placement the object has right now, so the surface starts out in step with
        // it and nothing counts as moved yet.
        surface.sourcePlacement = placementToArray(placementOf(o));
        Dimension dim;
        dim.b = {1, 0, 0};
        // Dimensions hold their owner as a signed number while faces and surfaces use an unsigned
        // one, hence the casts here and in the expected lists.
        dim.object = std::int32_t(object);
        dim.placement = surface.sourcePlacement;
        {
            std::lock_guard lock(app->shared.surfacesMutex);
            app->shared.surfaces.push_back(surface);
        }
        std::lock_guard lock(app->shared.dimensionsMutex);
        app->shared.dimensions.push_back(dim);
    }
    std::vector<std::uint32_t> faceOwners()
    {
        std::vector<std::uint32_t> out;
        std::lock_guard lock(app->shared.facesMutex);
        for (const Face& f : app->shared.faces) out.push_back(f.objectId);
        return out;
    }
    std::vector<std::uint32_t> surfaceOwners()
    {
        std::vector<std::uint32_t> out;
        std::lock_guard lock(app->shared.surfacesMutex);
        for (const Surface3d& s : app->shared.surfaces) out.push_back(s.sourceObject);
        return out;
    }
    std::vector<std::int32_t> dimensionOwners()
    {
        std::vector<std::int32_t> out;
        for (const Dimension& d : app->shared.copyDimensions()) out.push_back(d.object);
        return out;
    }
    bool exists(std::uint32_t object)
    {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.findObject(object) != nullptr;
    }
    // A failing ASSERT returns from this helper only; the test that called it carries on with its
    // next check.
    void undo() { ASSERT_TRUE(app->commands.undoRedo(true)); }
};

TEST_F(ExplodeDelete, ExplodeHandsEverythingToTheParentAndUndoAttachesItAgain)
{
    const std::uint32_t object = group({addLine({0, 0, 0}, {1, 0, 0})}, "Bench");
    {
        std::lock_guard lock(app->shared.facesMutex);
        // The second face has no owner from the start. The owners go from {object, 0} to {0, 0}
        // and back, so an undo that handed every ownerless face to the object would be caught.
        app->shared.faces = {faceOf(object, 0), faceOf(0, 5)};
    }
    attach(object);
    // Counted after the setup, so that only the steps added by the explode are measured.
    const std::size_t steps = app->document.history.undoStack.size();
    const std::uint64_t surfacesRevision = app->shared.surfacesRevision.load();

    ASSERT_TRUE(app->objectEdits.explodeObject(object));
    EXPECT_FALSE(exists(object));
    // Nothing stands above the bench, so the parent that takes over its geometry is 0.
    EXPECT_EQ(faceOwners(), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(surfaceOwners(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(dimensionOwners(), std::vector<std::int32_t>{0});
    // There is still one surface and only its owner differs; that alone has to raise the revision.
    EXPECT_GT(app->shared.surfacesRevision.load(), surfacesRevision);
    EXPECT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_EQ(app->shared.statusText(), "Object 'Bench' exploded -- what was in it is still selected, one level up");

    undo();
    EXPECT_TRUE(exists(object));
    EXPECT_EQ(faceOwners(), (std::vector<std::uint32_t>{object, 0}));
    EXPECT_EQ(surfaceOwners(), std::vector<std::uint32_t>{object});
    EXPECT_EQ(dimensionOwners(), std::vector<std::int32_t>{std::int32_t(object)});
}

TEST_F(ExplodeDelete, DeleteTakesExactlyTheSubtreesFacesAndSurfacesAndLetsItsDimensionsGo)
{
    const std::uint32_t leg = addLine({0, 0, 0}, {1, 0, 0});
    const std::uint32_t inner = group({leg}, "Leg");
    // The leg's line brings the leg in as a child of the table.
    const std::uint32_t object = group({leg, addLine({0, 2, 0}, {1, 2, 0}), addLine({0, 3, 0}, {1, 3, 0})}, "Table");
    {
        std::lock_guard lock(app->shared.stateMutex);
        // Guards the setup: if the leg were not nested in the table, the later checks on inner
        // would fail for a reason unrelated to deleting.
        ASSERT_EQ(app->shared.drawing.findObject(inner)->pa, object);
    }
    ASSERT_TRUE(exists(inner));
    const std::uint32_t other = group({addLine({9, 9, 0}, {10, 9, 0})}, "Lamp");
    {
        std::lock_guard lock(app->shared.facesMutex);
        // The owners are interleaved on purpose. Deleting the table takes indices 1, 3 and 4 and
        // leaves {other, 0}, which shows that the survivors keep their order.
        app->shared.faces = {faceOf(other, 0), faceOf(object, 1), faceOf(0, 2), faceOf(inner, 3), faceOf(object, 4)};
    }
    attach(inner);
    attach(other);
    // Selections are indices into the lists. Face 2 and surface 1 survive the delete but move to
    // indices 1 and 0, so the old numbers would be stale; both selections are expected to be
    // emptied, not just rid of the deleted items.
    app->viewObjects.selectedFaces = {1, 2};
    app->document.surfaceSelection = {1};

    ASSERT_TRUE(app->objectEdits.deleteObject(object));
    EXPECT_FALSE(exists(object));
    EXPECT_FALSE(exists(inner));
    EXPECT_EQ(faceOwners(), (std::vector<std::uint32_t>{other, 0}));
    EXPECT_EQ(surfaceOwners(), std::vector<std::uint32_t>{other});
    // Unlike the surface, the leg's dimension stays in the list and only loses its owner, so there
    // are still two entries.
    EXPECT_EQ(dimensionOwners(), (std::vector<std::int32_t>{0, std::int32_t(other)}));
    EXPECT_TRUE(app->viewObjects.selectedFaces.empty());
    EXPECT_TRUE(app->document.surfaceSelection.empty());

    undo();
    EXPECT_TRUE(exists(inner));
    // The restored faces return to their old indices rather than to the end of the list.
    EXPECT_EQ(faceOwners(), (std::vector<std::uint32_t>{other, object, 0, inner, object}));
    EXPECT_EQ(surfaceOwners(), (std::vector<std::uint32_t>{inner, other}));
    EXPECT_EQ(dimensionOwners(), (std::vector<std::int32_t>{std::int32_t(inner), std::int32_t(other)}));
    EXPECT_FALSE(app->objectEdits.deleteObject(object + 1000)) << "a missing object does nothing";
}

}  // namespace
}  // namespace zelt
