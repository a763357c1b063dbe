// The Modifiers section, the Apply pop-up and the Outliner in a headless UI frame, clicked by their items:
// adding a modifier in one undo step, the row buttons, the pop-up's greying, the tree's order, filter, marks and
// the rename refusal.
#include <gtest/gtest.h>
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/objects/object_panels.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include <functional>
#include <memory>

#include "app/objects/modifier_fixture.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"

namespace zelt {
namespace {

// Runs panels in an ImGui context without a window: a draw call is wrapped in a fixed window, run
// for a few frames, and its items are then found and clicked by label. The outcome is read back
// from the object's "_mods" text, the status line and the undo count. The panel tests call show()
// before clicking and again once a click or an edit has changed what is drawn. pump() comes
// between a change of stack and the questions about its result object, since the result is a
// separate object that stands in for the hidden source.
struct ObjectPanelsUi : test::ModifierFixture {
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    void SetUp() override
    {
        ModifierFixture::SetUp();
        ctx = test::createHeadlessImGui();
        items = std::make_unique<test::ImGuiItems>(ctx);
    }
    void TearDown() override
    {
        // Reverse of SetUp: items was built on ctx, so it has to go while the context it points at
        // still exists.
        items.reset();
        ImGui::DestroyContext(ctx);
        ModifierFixture::TearDown();
    }
    std::function<void()> window(std::function<void()> contents)
    {
        // contents is captured by copy because the returned function outlives this call and runs
        // once per frame. Position and size are set ahead of Begin, as ImGui applies them to the
        // next window begun; NoSavedSettings keeps the window out of the ini file.
        return [contents] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 800));
            ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoSavedSettings);
            contents();
            ImGui::End();
        };
    }
    std::function<void()> modifiersOf(std::uint32_t id)
    {
        return window([this, id] { app->modifiers.drawModifiersPanel(id); });
    }
    std::function<void()> outliner()
    {
        return window([this] { app->objectPanels.drawOutliner(); });
    }
    void show(const std::function<void()>& draw)
    {
        // Items recorded in earlier frames are dropped first, so that has() cannot be answered by
        // something no longer drawn. More than one frame is run because ImGui settles pop-ups and
        // sizes over several.
        items->forget();
        for (int i = 0; i < 3; ++i) items->frame(draw);
    }
};

TEST_F(ObjectPanelsUi, AddingSubdivisionIsOneStepAndTheRowButtonsKeepTheEnds)
{
    const std::uint32_t id = addObject(quadAt(1), "Quad");
    const auto draw = modifiersOf(id);
    show(draw);
    // This click only opens the list; its entries become items in the frames drawn after it, hence
    // the second show() before "Subdivision" is looked for.
    items->click("##p_Add modifier", draw);
    show(draw);
    ASSERT_TRUE(items->has("Subdivision"));
    items->click("Subdivision", draw);
    // A new modifier is written with its settings spelled out, not as a bare "subsurf". The undo
    // count below is the total, so adding the object and opening the list left no step of their
    // own.
    EXPECT_EQ(object(id).attr("_mods"), "subsurf on=1 n=1 smooth=1");
    EXPECT_EQ(steps(), 1u);
    pump();
    EXPECT_TRUE(hidden(id));
    EXPECT_NE(resultOf(id), 0u);

    // Each row's buttons: "^" on the first row and "v" on the last do nothing (with one row it is both).
    setStack(id, "mirror on=1");
    show(draw);
    items->click("^", draw);
    items->click("v", draw);
    EXPECT_EQ(object(id).attr("_mods"), "mirror on=1");
    setStack(id, "mirror on=1;array on=1");
    show(draw);
    items->click("^", draw);  // the items found by a label are the last row's
    EXPECT_EQ(object(id).attr("_mods"), "array on=1;mirror on=1");
    show(draw);
    // The label finds the last row again: of "array on=1;mirror on=1" the mirror goes and the
    // array stays.
    items->click("x", draw);
    EXPECT_EQ(object(id).attr("_mods"), "array on=1");
    show(draw);
    items->click("x", draw);
    EXPECT_EQ(object(id).attr("_mods"), "") << "the last one gone: no stack";
    // No pump() is called after the last removal, so the source has to be visible again without
    // one.
    EXPECT_FALSE(hidden(id));

    // Selecting the result edits the source's stack, and results are never offered as the other object.
    setStack(id, "boolean");
    pump();
    // A boolean that names no other object yet still gets a result, which gives the panel below an
    // id to be drawn for.
    const std::uint32_t result = resultOf(id);
    const std::uint32_t other = addObject(cube(5), "Other");
    const auto ofResult = modifiersOf(result);
    show(ofResult);
    items->click("##p_With", ofResult);
    show(ofResult);
    EXPECT_TRUE(items->has("Other"));
    EXPECT_FALSE(items->has("Quad")) << "neither the source nor its result";
    items->click("Other", ofResult);
    // Read from the source although the panel was drawn for the result. The choice is stored as
    // obj= with the other object's id.
    EXPECT_EQ(object(id).attr("_mods"), "boolean on=1 obj=" + std::to_string(other));
}

TEST_F(ObjectPanelsUi, ApplyButtonsEachTakeOneUndoStep)
{
    const std::uint32_t id = addObject(quadAt(1), "Quad");
    setStack(id, "mirror;array n=2");
    pump();
    const std::uint32_t result = resultOf(id);
    const auto draw = modifiersOf(result);
    show(draw);
    // Taken after the stack is set, so that only the steps of the two buttons are counted.
    const std::size_t before = steps();
    items->click("Apply first##modapply1", draw);
    EXPECT_EQ(status(), "The first modifier applied");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(object(id).attr("_mods"), "array on=1 n=2");
    // The quad's 4 points and their 4 mirrored ones make 8. Had the array with n=2 been baked as
    // well, there would be more.
    EXPECT_EQ(positions(id).size(), 8u) << "the mirror is the object's own geometry now";
    pump();
    EXPECT_EQ(resultOf(id), result) << "the result stays for what is left";
    show(draw);
    items->click("Apply all##modapplyall", draw);
    EXPECT_EQ(status(), "Modifiers applied: the object is that geometry now");
    EXPECT_EQ(steps(), before + 2);
    EXPECT_FALSE(exists(result));
    EXPECT_FALSE(hidden(id));
    EXPECT_EQ(object(id).attr("_mods"), "");
    // The result is deleted by the apply, so the source is what ends up selected.
    EXPECT_EQ(app->objectEdits.singleSelectedObject(), id);
    // The result was removed in the same step that baked the geometry, so a single undo restores
    // the stack and the result together, and the result is there under its old id without a
    // pump().
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(object(id).attr("_mods"), "array on=1 n=2") << "one Ctrl+Z takes it back";
    EXPECT_TRUE(exists(result));
}

TEST_F(ObjectPanelsUi, ThePumpsGeometryIsWhatApplyAllBakes)
{
    for (const char* stack : {"mirror;array n=3 dx=0 dy=1", "subsurf n=2", "solidify t=0.2;mirror y=1"}) {
        SCOPED_TRACE(stack);
        const std::uint32_t id = addObject(cube(1), "Cube");
        setStack(id, stack);
        pump();
        // Read before the apply, because applying the whole stack deletes the result these
        // positions belong to. The comparison below adds no tolerance, so the shown and the baked
        // geometry must agree exactly.
        const auto shown = positions(resultOf(id));
        app->modifiers.applyModifiers(id, true);
        EXPECT_EQ(positions(id), shown);
    }
}

TEST_F(ObjectPanelsUi, ApplyRefusalsAndTheApplyPopupsGreying)
{
    const std::uint32_t plain = addObject(quadAt(1), "Plain");
    app->modifiers.applyModifiers(plain, true);
    EXPECT_EQ(status(), "Apply: no modifiers");
    const std::uint32_t locked = addObject(quadAt(3), "Locked one", "Locked");
    // This is refused and leaves the layer message, so the stack does not arrive this way; the
    // direct edit below writes it past the check.
    setStack(locked, "mirror");
    EXPECT_EQ(status(), "That object is on the locked layer 'Locked' -- unlock the layer to change it");
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.findObject(locked)->setAttr("_mods", "mirror on=1");  // as a file would bring it
        return true;
    });
    // Counted after the direct edit, so that only a step made by the refused apply could change
    // it.
    const std::size_t before = steps();
    app->modifiers.applyModifiers(locked, true);
    EXPECT_EQ(status(), "That object is on the locked layer 'Locked' -- unlock the layer to change it");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(object(locked).attr("_mods"), "mirror on=1");

    // A step refused for its size is passed over, and the outcome says so.
    const std::uint32_t arrayed = addObject(cube(5), "Arrayed");
    // The first array turns the cube's 6 faces into 6,000. The second would make 1000 times that,
    // 6,000,000, which is over the limit of 5,000,000, so it is passed over and the 6,000 faces
    // are kept.
    setStack(arrayed, "array n=1000;array n=1000");
    app->modifiers.applyModifiers(arrayed, true);
    EXPECT_EQ(status(), "Modifiers applied: the object is that geometry now -- Array: the result would be too large "
                        "(over 5,000,000 faces); the mesh was kept as it was before this step.");
    EXPECT_EQ(facesOwnedBy(arrayed), 6000u) << "the array alone";

    // The pop-up's last item needs a stack behind the selected object: greyed for the plain one.
    const auto menu = [this] { app->objectPanels.drawObjectMenu(); };
    app->objectEdits.selectObject(plain);
    // The pop-up is requested through this flag and opens when the menu is next drawn. It is
    // requested again below, once a different object is selected.
    app->objectPanels.openApplyMenu = true;
    show(menu);
    // Emptied so that the message of the array above cannot be mistaken for one left by the greyed
    // item.
    app->shared.setStatus("");
    items->click("Visual geometry: apply the modifiers", menu);
    EXPECT_EQ(status(), "") << "greyed: nothing ran";
    setStack(plain, "mirror");
    pump();
    // The result is selected here, not the object that carries the stack; the item has to find its
    // way from one to the other.
    app->objectEdits.selectObject(resultOf(plain));
    app->objectPanels.openApplyMenu = true;
    show(menu);
    items->click("Visual geometry: apply the modifiers", menu);
    EXPECT_EQ(status(), "Modifiers applied: the object is that geometry now") << "the result's source has the stack";
}

TEST_F(ObjectPanelsUi, OutlinerOrderFilterMarksAndRename)
{
    // Drawn before the test adds an object: the filter box has to be there for an empty tree too.
    show(outliner());
    EXPECT_TRUE(items->has("##olfilter"));
    const std::uint32_t b = addObject(quadAt(0), "b");
    addObject(quadAt(2), "A");
    addObject(quadAt(4), "a");
    show(outliner());
    ASSERT_TRUE(items->has("A") && items->has("a") && items->has("b"));
    // Added as b, A, a and listed from the top as A, a, b, so the order follows the names and not
    // the creation. ImGui's y grows downwards, so a smaller Min.y is higher up.
    EXPECT_LT(items->rect("A").Min.y, items->rect("a").Min.y);
    EXPECT_LT(items->rect("a").Min.y, items->rect("b").Min.y);

    // A house holding a door: "dO" keeps the house for its door.
    const std::uint32_t house = addObject(quadAt(8), "House");
    const std::uint32_t door = addObject(quadAt(9), "Door");
    app->shared.editDrawing([&](draw::Drawing& d) {
        // The parent link is written straight into the field, so the index is rebuilt within the
        // same edit.
        d.findObject(door)->pa = house;
        d.rebuildIndex();
        return true;
    });
    // Written directly into the text buffer instead of being typed. "dO" matches "Door" regardless
    // of case; "House" does not contain it and stays only as the parent of a match.
    std::snprintf(app->objectPanels.outlinerFilter, 64, "dO");
    show(outliner());
    EXPECT_TRUE(items->has("House"));
    EXPECT_TRUE(items->has("Door"));
    EXPECT_FALSE(items->has("b"));
    app->objectPanels.outlinerFilter[0] = 0;

    // Two linked copies carry "  x2"; a stack's source is stood for by its result.
    const std::uint32_t first = addObject(quadAt(20), "L1"), second = addObject(quadAt(22), "L2");
    app->shared.editDrawing([&](draw::Drawing& d) {
        d.defineFromObject(first);
        // Two objects with the same df share one definition, and the tree's "x2" is the number of
        // objects sharing it.
        d.findObject(second)->df = d.findObject(first)->df;
        return true;
    });
    setStack(door, "mirror");
    pump();
    show(outliner());
    EXPECT_TRUE(items->has("L1  x2"));
    EXPECT_TRUE(items->has("L2  x2"));
    // Labels are matched whole: "Door 2  [modifiers]" is in the list at this moment and does not
    // count as "Door".
    EXPECT_FALSE(items->has("Door")) << "the source is not listed";
    EXPECT_TRUE(items->has("Door 2  [modifiers]"));
    // Only the second copy is separated, yet the first loses its mark too, as it is then the one
    // remaining user of the shared definition.
    app->objectEdits.makeSingleUser(second);
    show(outliner());
    EXPECT_TRUE(items->has("L1") && items->has("L2")) << "single users again: no marks";

    // Renaming: refused on a locked layer, an empty name keeps the old one.
    const std::uint32_t onLocked = addObject(quadAt(12), "Fixed", "Locked");
    app->objectPanels.renameObject(onLocked, "Moved");
    EXPECT_STREQ(object(onLocked).nm, "Fixed");
    EXPECT_EQ(status(), "That object is on the locked layer 'Locked' -- unlock the layer to change it");
    // Counted after the refused rename, so the one step belongs to renaming b.
    const std::size_t before = steps();
    app->objectPanels.renameObject(b, "Bee");
    EXPECT_STREQ(object(b).nm, "Bee");
    EXPECT_EQ(steps(), before + 1);
}

}  // namespace
}  // namespace zelt
