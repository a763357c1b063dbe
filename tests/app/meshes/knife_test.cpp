// The knife in an App without a window, over the unit box: the pick's snapping limits and modifiers, the hidden
// test, closing and taking back points, the cut as one undo step, a failed cut put back exactly, and the
// knife started from object mode leaving edit mode at its end.
#include "app/meshes/mesh_edit_fixture.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "scene/vr_shared.h"
#include "ui/imgui_glue/screen_point.h"
#include <imgui.h>

namespace zelt {
namespace {

struct Knife : test::MeshEditFixture {
    int frame = 1;
    MeshEditInput at(const ImVec2& mouse)
    {
        MeshEditInput in;
        in.mouse = mouse;
        in.frame = ++frame;
        return in;
    }
    void click(const ImVec2& mouse, bool ctrl = false)
    {
        MeshEditInput hover = at(mouse);
        hover.ctrl = ctrl;
        edit->modalFrame(hover);
        MeshEditInput in = at(mouse);
        in.ctrl = ctrl;
        in.leftClick = true;
        edit->modalFrame(in);
    }
    void key(bool MeshEditInput::*which)
    {
        MeshEditInput in = at(ImVec2(-100, -100));
        in.*which = true;
        edit->modalFrame(in);
    }
    ImVec2 middle(const glm::dvec3& a, const glm::dvec3& b) { return screenOf((a + b) * 0.5); }
    // The box's vertex nearest the eye and the one furthest from it.
    std::pair<std::size_t, std::size_t> nearestAndFurthest()
    {
        std::size_t near = 0, far = 0;
        double dn = 1e300, df = -1e300;
        for (std::size_t i = 0; i < 8; ++i) {
            glm::dvec3 s;
            app->commands.cadView.worldToScreenDepth(positionOf(ids[i]), s);
            if (s.z < dn) dn = s.z, near = i;
            if (s.z > df) df = s.z, far = i;
        }
        return {near, far};
    }
    void SetUp() override
    {
        MeshEditFixture::SetUp();
        load(test::box());
        edit->enterEditMode();
        ASSERT_TRUE(edit->knife.start(false));
    }
};

TEST_F(Knife, PickSnapsByItsPixelLimitsAndModifiers)
{
    MeshKnife& k = edit->knife;
    {
        // A lone line: beyond its end the distances to the vertex and the edge are the same.
        test::MeshFixture line;
        line.point(0, 0, 0);
        line.point(2, 0, 0);
        line.line(0, 1);
        load(line);
        const ImVec2 a = screenOf({0, 0, 0}), b = screenOf({2, 0, 0});
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        const ImVec2 along((a.x - b.x) / len, (a.y - b.y) / len), across(-along.y, along.x);
        const ImVec2 mid = screenOf({1, 0, 0});
        struct Case {
            ImVec2 mouse;
            int kind;
        };
        for (const Case& c : {Case{ImVec2(a.x + along.x * 11, a.y + along.y * 11), 0},
                              Case{ImVec2(a.x + along.x * 12.01f, a.y + along.y * 12.01f), 3},
                              Case{ImVec2(mid.x + across.x * 8.5f, mid.y + across.y * 8.5f), 1},
                              Case{ImVec2(mid.x + across.x * 9.5f, mid.y + across.y * 9.5f), 3}}) {
            SCOPED_TRACE(c.kind);
            EXPECT_EQ(k.pick(toScreenPoint(c.mouse), false, false, false).point.kind, c.kind);
        }
        EXPECT_EQ(k.pick(toScreenPoint(a), false, false, true).point.kind, 1) << "constrained: vertices never snap, edges still do";
    }
    load(test::box());
    look(0.6f, 1.1f);
    const auto [near, far] = nearestAndFurthest();
    const ImVec2 v = screenOf(positionOf(ids[near]));
    // The top face's middle: a face point; Shift on a vertex gives no snap.
    EXPECT_EQ(k.pick(toScreenPoint(screenOf({0.5, 0.5, 1.0})), false, false, false).point.kind, 2);
    EXPECT_NE(k.pick(toScreenPoint(v), true, false, false).point.kind, 0);
    // Ctrl on an edge: its middle, flagged.
    const PlacedKnifePoint mid = k.pick(toScreenPoint(middle({0, 0, 1}, {1, 0, 1})), false, true, false);
    EXPECT_EQ(mid.point.kind, 1);
    EXPECT_DOUBLE_EQ(mid.point.t, 0.5);
    EXPECT_TRUE(mid.midpoint);
    // The far vertex is hidden by the faces in front of it, unless cutting through; no vertex hides itself.
    EXPECT_TRUE(k.hidden(positionOf(ids[far]), ids[far], 0));
    EXPECT_FALSE(k.hidden(positionOf(ids[near]), ids[near], 0));
    k.cutThrough = true;
    EXPECT_FALSE(k.hidden(positionOf(ids[far]), ids[far], 0));
    k.cutThrough = false;
}

TEST_F(Knife, ACutAcrossTheTopIsOneUndoStep)
{
    const std::string before = state();
    click(middle({0, 0, 1}, {1, 0, 1}), true);
    click(middle({0, 1, 1}, {1, 1, 1}), true);
    key(&MeshEditInput::enter);
    EXPECT_EQ(edit->modalKind, 0);
    EXPECT_EQ(faceCount(), 7u) << app->shared.statusText();
    EXPECT_EQ(steps(), 1u);
    EXPECT_TRUE(edit->editMode) << "started in edit mode: it stays";
    undo();
    EXPECT_EQ(state(), before);
}

TEST_F(Knife, PointsCloseTakeBackAndRefuse)
{
    MeshKnife& k = edit->knife;
    const ImVec2 a = screenOf({0.2, 0.2, 1}), b = screenOf({0.8, 0.2, 1}), c = screenOf({0.5, 0.8, 1});
    click(a);
    click(b);
    click(ImVec2(a.x + 5, a.y));
    EXPECT_EQ(k.cuts.back().size(), 3u) << "with two points a click near the first adds a point";
    key(&MeshEditInput::backspace);
    click(c);
    click(ImVec2(a.x + 5, a.y));
    ASSERT_EQ(k.cuts.size(), 2u) << "with three points it closes the cut";
    EXPECT_EQ(k.cuts.front().size(), 4u);
    // Backspace on the empty second cut drops it and the first cut's last point.
    key(&MeshEditInput::backspace);
    EXPECT_EQ(k.cuts.size(), 1u);
    EXPECT_EQ(k.cuts.front().size(), 3u);
    key(&MeshEditInput::e);
    key(&MeshEditInput::e);
    EXPECT_EQ(k.cuts.size(), 2u) << "E on an empty cut does nothing";
    // Ctrl+Z takes a point back without touching cut-through.
    MeshEditInput ctrlZ = at(ImVec2(-100, -100));
    ctrlZ.ctrl = ctrlZ.z = true;
    edit->modalFrame(ctrlZ);
    EXPECT_FALSE(k.cutThrough);
    EXPECT_EQ(k.cuts.front().size(), 2u);
    key(&MeshEditInput::escape);
    EXPECT_EQ(app->shared.statusText(), "Knife: cancelled");
    EXPECT_EQ(steps(), 0u);

    ASSERT_TRUE(k.start(false));
    click(a);
    key(&MeshEditInput::enter);
    EXPECT_EQ(app->shared.statusText(), "Knife: nothing to cut (two points at least)");
}

TEST_F(Knife, AFailedCutIsPutBackExactly)
{
    const std::string before = state();
    click(ImVec2(5, 5));
    click(ImVec2(30, 5));
    key(&MeshEditInput::enter);
    EXPECT_EQ(app->shared.statusText(), "Knife: the cut crosses no face");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(Knife, StartedFromObjectModeItLeavesEditModeAtItsEnd)
{
    key(&MeshEditInput::escape);
    edit->enterObjectMode();
    edit->enterEditMode();
    ASSERT_TRUE(edit->knife.start(true));
    key(&MeshEditInput::rightClick);
    EXPECT_FALSE(edit->editMode);
    EXPECT_FALSE(edit->knife.start(false)) << "no knife outside edit mode";
}

}  // namespace
}  // namespace zelt
