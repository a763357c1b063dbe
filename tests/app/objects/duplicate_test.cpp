// Shift+D and Alt+D on an object in an App without a window: the copy made in place rides the grab move, Esc
// puts the drawing back, Enter keeps it as one undo step; a plain copy gets a definition of its own, a linked
// one shares it, and the faces on the copied points come along, belonging to no object.
#include <gtest/gtest.h>
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include "app/objects/modifier_fixture.h"

namespace zelt {
namespace {

struct Duplicate : test::ModifierFixture {
    std::uint32_t quad = 0;
    void SetUp() override
    {
        ModifierFixture::SetUp();
        app->cloudList.current = std::make_shared<LoadedOctree>();
        quad = addObject(quadAt(1), "Quad");
        app->shared.editDrawing([&](draw::Drawing& d) { return d.defineFromObject(quad); });
        app->objectEdits.selectObject(quad);
    }
    void endMove(bool keep)
    {
        TransformInput end;
        end.enter = keep;
        end.escape = !keep;
        app->viewTransform.step(end);
    }
    std::size_t objects()
    {
        std::lock_guard lock(app->shared.stateMutex);
        return app->shared.drawing.objects.size();
    }
    std::size_t faces()
    {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces.size();
    }
    // The copy: the object that is not the quad.
    draw::Object copy()
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::Object& o : app->shared.drawing.objects)
            if (o.id != quad) return o;
        return {};
    }
};

TEST_F(Duplicate, EscTakesTheCopyBackAndEnterKeepsItAsOneStep)
{
    const std::size_t steps0 = steps();
    ASSERT_TRUE(app->objectEdits.duplicateSelection(false, 400, 300));
    EXPECT_EQ(status(), "Duplicate: move it, click / Enter sets, Esc takes it back");
    EXPECT_TRUE(app->viewTransform.move.active);
    EXPECT_EQ(objects(), 2u);
    EXPECT_EQ(faces(), 2u) << "the face on the copied points came along";
    {
        std::lock_guard lock(app->shared.facesMutex);
        EXPECT_EQ(app->shared.faces.back().objectId, 0u);
    }
    EXPECT_NE(copy().df, object(quad).df) << "a plain copy has a definition of its own";
    endMove(false);
    EXPECT_EQ(status(), "Extrude: taken back");
    EXPECT_EQ(objects(), 1u);
    EXPECT_EQ(faces(), 1u);
    EXPECT_EQ(steps(), steps0);

    app->objectEdits.selectObject(quad);
    ASSERT_TRUE(app->objectEdits.duplicateSelection(true, 400, 300));
    EXPECT_EQ(status(), "Duplicate linked: move it, click / Enter sets, Esc takes it back");
    EXPECT_EQ(copy().df, object(quad).df) << "a linked copy shares the definition";
    endMove(true);
    EXPECT_EQ(objects(), 2u);
    EXPECT_EQ(steps(), steps0 + 1);
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(objects(), 1u) << "one undo takes the copy with its move";
    EXPECT_EQ(faces(), 1u);

    app->viewObjects.clearSelection();
    EXPECT_FALSE(app->objectEdits.duplicateSelection(false, 400, 300));
    EXPECT_EQ(status(), "Duplicate: select something first");
}

}  // namespace
}  // namespace zelt
