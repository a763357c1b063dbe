// The Add command for primitives in an App without a window: where the primitive lands, the object it
// becomes, the one undo step, and the record Adjust Last Operation builds it again from.
#include <cstring>
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/panels/floating/tool_windows.h"
#include "app/primitives/add_primitive.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/meshes/mesh_edit_fixture.h"
#include "app/document/document.h"
#include "model/primitives.h"

namespace zelt {
namespace {

// Runs the Add command and reads its result back from two places: points, entities and objects
// from a snapshot of the drawing, faces from a separate shared list under its own mutex. Outside
// edit mode an add makes a new object at the given placement, the placed cursor or the origin. In
// edit mode it makes no object, and its points join the mesh being edited.
struct AddPrimitive : test::AppFixture {
    std::shared_ptr<const draw::Drawing> drawing() { return app->shared.snapshotDrawing(); }
    std::size_t faceCount()
    {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces.size();
    }
};

TEST_F(AddPrimitive, ACubeAtThePlacedCursorIsOneSelectedObjectTakenBackByOneUndo)
{
    app->document.cursorPlaced = true;
    app->document.cursor[0] = 3, app->document.cursor[1] = 4, app->document.cursor[2] = 5;
    ASSERT_TRUE(app->primitives.addPrimitive(primitiveDefaults(1)));

    const auto d = drawing();
    ASSERT_EQ(d->objects.size(), 1u);
    const draw::Object& cube = d->objects[0];
    EXPECT_STREQ(cube.nm, "Cube");
    EXPECT_EQ(cube.pv, glm::dvec3(3, 4, 5));
    EXPECT_EQ(cube.sc, glm::dvec3(1.0));
    // A box has 8 corners and 12 edges, and its 6 faces are counted below from the shared list.
    EXPECT_EQ(d->points.size(), 8u);
    EXPECT_EQ(d->entities.size(), 12u);
    glm::dvec3 sum(0.0);
    for (const auto& p : d->points) {
        sum += p.p;
        EXPECT_EQ(p.ob, cube.id);
    }
    // The mean of the corners is the centre: they add up to (24, 32, 40), and an eighth of that is
    // the cursor (3, 4, 5).
    EXPECT_EQ(sum / 8.0, glm::dvec3(3, 4, 5));
    {
        // The inner block gives the lock back before the undo and before faceCount, which takes
        // the same mutex again.
        std::lock_guard lock(app->shared.facesMutex);
        ASSERT_EQ(app->shared.faces.size(), 6u);
        for (const Face& f : app->shared.faces) EXPECT_EQ(f.objectId, cube.id);
    }
    EXPECT_EQ(app->objectEdits.singleSelectedObject(), cube.id);
    EXPECT_EQ(app->shared.statusText(), "Added: Cube (F9 or Edit > Adjust last operation: its sizes)");
    const LastPrimitive& last = app->primitives.lastPrimitive;
    EXPECT_TRUE(last.added);
    // The record carries the serial of the undo step on top of the history, which ties it to this
    // add as long as no later step is recorded.
    EXPECT_EQ(last.undoSerial, app->document.history.topSerial());
    EXPECT_EQ(last.placement.location[2], 5.0);

    // A single call has to clear object, points, entities and faces together, which shows that the
    // add was recorded as one step.
    ASSERT_TRUE(app->commands.undoRedo(true));
    const auto undone = drawing();
    EXPECT_TRUE(undone->objects.empty());
    EXPECT_TRUE(undone->points.empty());
    EXPECT_TRUE(undone->entities.empty());
    EXPECT_EQ(faceCount(), 0u);
}

TEST_F(AddPrimitive, AGivenPlacementIsKeptAndTheObjectReadsItsAxes)
{
    app->document.cursorPlaced = true;  // the cursor is elsewhere: the given placement wins
    PrimitivePlacement at;
    at.location[0] = -2;
    at.axisX[0] = 0, at.axisX[1] = 1;   // turned a quarter about Z
    at.axisY[0] = -1, at.axisY[1] = 0;
    PrimitiveSpec spec = primitiveDefaults(0);
    spec.size = 4;
    ASSERT_TRUE(app->primitives.addPrimitive(spec, &at));
    ASSERT_TRUE(app->primitives.addPrimitive(spec, &at));  // a second one gets a name of its own
    const auto d = drawing();
    ASSERT_EQ(d->objects.size(), 2u);
    EXPECT_STREQ(d->objects[0].nm, "Plane");
    EXPECT_STRNE(d->objects[1].nm, "Plane");
    EXPECT_EQ(d->objects[0].pv, glm::dvec3(-2, 0, 0));
    EXPECT_NEAR(d->objects[0].rt.z, 90, 1e-9);
    EXPECT_NEAR(d->objects[0].rt.x, 0, 1e-9);
    ASSERT_FALSE(d->points.empty());
    // Size 4 puts the first corner at local (-2, -2). Along the turned axes that is -2*(0, 1) +
    // -2*(-1, 0) = (2, -2), and the location -2 in x moves it to (0, -2, 0).
    EXPECT_NEAR(glm::distance(d->points[0].p, glm::dvec3(-2 + 2, -2, 0)), 0, 1e-12);  // local (-2, -2) turned
}

TEST_F(AddPrimitive, WithoutACursorOrACloudItLandsOnTheOrigin)
{
    ASSERT_TRUE(app->primitives.addPrimitive(primitiveDefaults(3)));
    const auto d = drawing();
    ASSERT_EQ(d->objects.size(), 1u);
    EXPECT_EQ(d->objects[0].pv, glm::dvec3(0.0));
    EXPECT_STREQ(d->objects[0].nm, "UV Sphere");
}

struct AddPrimitiveInEditMode : test::MeshEditFixture {};

TEST_F(AddPrimitiveInEditMode, ThePrimitiveJoinsTheEditedMeshAsTheVertexSelection)
{
    load(test::box());
    edit->enterEditMode();
    ASSERT_TRUE(edit->editMode);
    // Starts from a mode other than 0, so the check for mode 0 below proves that the add itself
    // switched it.
    edit->setSelectMode(2);
    // New points are appended to the drawing, so every index from this count on belongs to the
    // primitive.
    const std::size_t pointsBefore = app->shared.snapshotDrawing()->points.size();
    ASSERT_TRUE(app->primitives.addPrimitive(primitiveDefaults(0)));
    const auto d = app->shared.snapshotDrawing();
    EXPECT_TRUE(d->objects.empty());
    ASSERT_EQ(d->points.size(), pointsBefore + 4);
    EXPECT_EQ(edit->selectMode, 0);
    EXPECT_EQ(edit->selVerts.size(), 4u);
    // Together with the size of 4 above, this shows the selection is exactly the new points, with
    // none of the box's own.
    for (std::size_t i = pointsBefore; i < d->points.size(); ++i) EXPECT_TRUE(edit->selVerts.count(d->points[i].id));
    ASSERT_NE(edit->meshTopo(), nullptr);
    // The box's 8 vertices and the plane's 4, so the edited topology already includes the new
    // points.
    EXPECT_EQ(edit->meshTopo()->vertices.size(), 12u);
}

}  // namespace
}  // namespace zelt
