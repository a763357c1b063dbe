// Create object in an App without a window: the selection's box (a circle widened by its radius) and the pivot
// modes, the number after a name in use, faces without corner points, an attached dimension with its own undo
// step, and the refusal with nothing selected.
#include <gtest/gtest.h>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"

namespace zelt {
namespace {

// Builds objects from circles, a line, a face and a dimension and reads back what createObject did
// with them. circle() and line() write geometry straight through editDrawing, and select() turns
// entity ids into the selection createObject works from. made() finds the result through that same
// selection, so a new object has to end up as the single one selected. steps() reads the undo
// stack's size, which tells a refusal from a change and shows how many steps one call made.
struct Create : test::AppFixture {
    void select(const std::vector<std::uint32_t>& entities)
    {
        app->viewObjects.clearSelection();
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectEntities(entities);
    }
    std::uint32_t circle(const glm::dvec3& centre, double r)
    {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            // The normal is tilted against all three axes, so a box that followed the circle's
            // real outline would differ from one widened by the full radius.
            return (id = d.addCircle(d.createPoint(centre, "0"), r, glm::normalize(glm::dvec3(1, 1, 1)))) != 0;
        });
        return id;
    }
    std::uint32_t line(const glm::dvec3& a, const glm::dvec3& b)
    {
        std::uint32_t id = 0;
        app->shared.editDrawing([&](draw::Drawing& d) {
            return (id = d.addLine(d.createPoint(a, "0"), d.createPoint(b, "0"), "0")) != 0;
        });
        return id;
    }
    // Gives a copy that outlives the lock. When the selection is not exactly one object, the
    // result is a default Object, which the caller notices by its id of 0.
    draw::Object made()
    {
        const std::uint32_t id = app->objectEdits.singleSelectedObject();
        std::lock_guard lock(app->shared.stateMutex);
        const draw::Object* o = app->shared.drawing.findObject(id);
        return o ? *o : draw::Object{};
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
};

TEST_F(Create, ACircleAloneGivesItsCentreWidenedByItsRadiusForEveryPivotMode)
{
    const glm::dvec3 c(1, 2, 3);
    const double r = 0.5;
    struct Case {
        int mode;
        glm::dvec3 pivot;
    };
    // With centre (1, 2, 3) and radius 0.5 the box starts at (0.5, 1.5, 2.5). Mode 1 keeps the
    // centre's x and y at the lowest z, 2.5; mode 2 takes the low corner. The circle's true
    // outline reaches only about 0.408 along each axis, so its lowest z would be near 2.592 and
    // fail here.
    for (const Case& k : {Case{0, c}, Case{1, {1, 2, 2.5}}, Case{2, c - glm::dvec3(r)}, Case{3, c}}) {
        SCOPED_TRACE(k.mode);
        // Objects of earlier passes stay in the drawing, so the same requested name meets one more
        // namesake each time: the fourth pass gives 'Ring 4'.
        select({circle(c, r)});
        std::string message;
        ASSERT_TRUE(app->objectEdits.createObject("Ring", k.mode, message)) << message;
        const draw::Object o = made();
        EXPECT_NEAR(glm::distance(o.pv, k.pivot), 0.0, 1e-12);
        EXPECT_EQ(app->objectEdits.pivotPickObject != 0, k.mode == 3) << "mode 3 waits for the pivot click";
        if (k.mode == 0) {
            EXPECT_EQ(message, "Object 'Ring' made -- it is listed under its layer in the Layers panel");
        } else if (k.mode == 1) {
            EXPECT_STREQ(o.nm, "Ring 2") << "a name in use gets the next number";
            EXPECT_EQ(message, "Object 'Ring 2' made -- it is listed under its layer in the Layers panel");
        } else if (k.mode == 3) {
            EXPECT_EQ(message.find("made -- now click where its pivot goes"), std::string("Object 'Ring 4' ").size());
        }
        app->objectEdits.cancelPicks();
    }
}

TEST_F(Create, FacesDimensionsAndTheRefusal)
{
    std::string message;
    // The later check for two more steps starts from this count too, so it also relies on line()
    // adding no undo step.
    const std::size_t before = steps();
    select({});
    EXPECT_FALSE(app->objectEdits.createObject("Nothing", 0, message));
    EXPECT_EQ(message, "Create object: select lines, curves, Points, faces or objects first");
    EXPECT_EQ(steps(), before);

    const std::uint32_t a = line({0, 0, 0}, {1, 0, 0});
    {
        Face loose;
        loose.vertices = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
        std::lock_guard lock(app->shared.facesMutex);
        app->shared.faces = {loose};
    }
    {
        Dimension dim;
        dim.b = {1, 0, 0};
        std::lock_guard lock(app->shared.dimensionsMutex);
        app->shared.dimensions = {dim};
    }
    select({a});
    // The face and the dimension are picked by index, after select(), because select() begins with
    // clearSelection().
    app->viewObjects.selectedFaces = {0};
    app->commands.cadView.selectedDimension = 0;
    ASSERT_TRUE(app->objectEdits.createObject("Slab", 0, message)) << message;
    const draw::Object o = made();
    ASSERT_NE(o.id, 0u);
    {
        std::lock_guard faces(app->shared.facesMutex);
        const Face& f = app->shared.faces[0];
        EXPECT_EQ(f.objectId, o.id);
        ASSERT_EQ(f.cornerPointIds.size(), 3u);
        std::lock_guard state(app->shared.stateMutex);
        // Each vertex of the face got a drawing point at exactly its position, on layer "0" and
        // owned by the new object.
        for (std::size_t i = 0; i < 3; ++i) {
            const draw::DrawPoint* p = app->shared.drawing.findPoint(f.cornerPointIds[i]);
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->li, "0");
            EXPECT_EQ(p->ob, o.id);
            EXPECT_EQ(p->p, f.vertices[i]);
        }
    }
    EXPECT_EQ(app->shared.copyDimensions()[0].object, std::int32_t(o.id));
    EXPECT_EQ(steps(), before + 2) << "the dimension's step, then the drawing's";
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.copyDimensions()[0].object, std::int32_t(o.id)) << "the drawing step goes first";
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(app->shared.copyDimensions()[0].object, 0);
}

}  // namespace
}  // namespace zelt
