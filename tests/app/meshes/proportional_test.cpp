// Proportional editing in edit mode's grab: mesh vertices near the selection follow it by a smooth fall-off of
// the proportional size, a new size first puts the last neighbours back, and the whole move is one undo step.
#include "app/meshes/mesh_edit_fixture.h"
#include "app/meshes/edit_mode.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/transform_tool.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "support/headless_imgui.h"

namespace zelt {
namespace {

struct MeshProportional : test::MeshEditFixture {
    // Points along x at 0, 0.5, 1 and 1.5 m joined by Lines; the first one is selected.
    void SetUp() override
    {
        MeshEditFixture::SetUp();
        test::MeshFixture chain;
        for (double x : {0.0, 0.5, 1.0, 1.5}) chain.point(x, 0, 0);
        for (std::size_t i = 0; i < 3; ++i) chain.line(i, i + 1);
        load(chain);
        edit->enterEditMode();
        edit->selVerts = {ids[0]};
        edit->refreshMeshSelection();
    }
    void startGrabUp()
    {
        ASSERT_TRUE(app->viewTransform.beginGrabOrExtrude(false, ImVec2(400, 300)));
        TransformInput lockZ;
        lockZ.z = true;
        app->viewTransform.step(lockZ);
    }
    void toggleWithO()
    {
        MeshEditInput o;
        o.o = true;
        edit->editModeKeys(o);
    }
    std::vector<double> heights()
    {
        std::vector<double> z;
        for (std::uint32_t id : ids) z.push_back(positionOf(id).z);
        return z;
    }
};

TEST_F(MeshProportional, NeighboursFollowByTheFallOffOfTheSize)
{
    toggleWithO();
    ASSERT_TRUE(edit->proportional);
    const std::string before = state();
    startGrabUp();
    endMove("1", true);
    // Size 1 m: weight 0.5 at 0.5 m, none from 1 m.
    EXPECT_EQ(heights(), (std::vector<double>{1.0, 0.5, 0.0, 0.0}));
    EXPECT_EQ(steps(), 1u);
    undo();
    EXPECT_EQ(state(), before);

    // Without it only the selection moves.
    toggleWithO();
    startGrabUp();
    endMove("1", true);
    EXPECT_EQ(heights(), (std::vector<double>{1.0, 0.0, 0.0, 0.0}));
}

TEST_F(MeshProportional, ANewSizePutsTheLastNeighboursBackAndKeepsToItsRange)
{
    edit->proportional = true;
    startGrabUp();
    TransformInput typed;
    typed.chars = "1";
    app->viewTransform.step(typed);
    app->shared.lengthUnit.store(LengthUnit::foot);
    edit->setProportionalSize(2.0);
    EXPECT_EQ(app->shared.statusText(), "Proportional size 2.000 ft") << "in a project in feet";
    app->shared.lengthUnit.store(LengthUnit::unstated);
    edit->setProportionalSize(2.0);
    EXPECT_EQ(app->shared.statusText(), "Proportional size 2.000 m");
    app->viewTransform.step(TransformInput{});
    const double w = 1.0 - (3 * 0.0625 - 2 * 0.015625);  // t = 0.25
    std::vector<double> z = heights();
    EXPECT_DOUBLE_EQ(z[1], w);
    EXPECT_DOUBLE_EQ(z[2], 0.5);
    EXPECT_GT(z[3], 0.0);
    edit->setProportionalSize(0.4);  // the neighbours leave the reach and go back where they were
    app->viewTransform.step(TransformInput{});
    EXPECT_EQ(heights(), (std::vector<double>{1.0, 0.0, 0.0, 0.0}));
    TransformInput enter;
    enter.enter = true;
    app->viewTransform.step(enter);

    for (auto [asked, kept] : {std::pair{1e-6, 0.001}, std::pair{1e6, 10000.0}, std::pair{2.5, 2.5}}) {
        edit->setProportionalSize(asked);
        EXPECT_DOUBLE_EQ(edit->proportionalRadius, kept);
    }
}

TEST_F(MeshProportional, TheWheelDuringTheMoveSizesTheFallOffInsteadOfZooming)
{
    ImGuiContext* ui = test::createHeadlessImGui();
    edit->proportional = true;
    startGrabUp();
    const float zoom = app->view.camera.orbitDistance;
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(400, 300);
    io.MouseWheel = 2.0f;
    ImGui::NewFrame();
    ImGui::Begin("Spectator 3D");
    app->viewTools.finishViewInput(ImVec2(0, 0), ImVec2(float(test::kMeshViewWidth), float(test::kMeshViewHeight)), true);
    ImGui::End();
    ImGui::EndFrame();
    EXPECT_DOUBLE_EQ(edit->proportionalRadius, std::pow(1.15, -2.0));
    EXPECT_EQ(app->shared.statusText(), "Proportional size 0.756 m");
    EXPECT_EQ(app->view.camera.orbitDistance, zoom);
    endMove("", false);
    ImGui::DestroyContext(ui);
}

// The vertices the overlay drew in the proportional circle's colour, for one frame of the edit-mode overlay.
std::vector<ImVec2> circleVertices(MeshEditMode& edit)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::Begin("Spectator 3D");
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int first = list->VtxBuffer.Size;
    edit.drawEditModeHeader(list, ImVec2(0, 0), ImVec2(float(test::kMeshViewWidth), float(test::kMeshViewHeight)));
    std::vector<ImVec2> out;
    for (int i = first; i < list->VtxBuffer.Size; ++i)
        if (list->VtxBuffer[i].col == 0xa0ffffffu) out.push_back(list->VtxBuffer[i].pos);
    ImGui::End();
    ImGui::EndFrame();
    return out;
}

TEST_F(MeshProportional, TheOverlayDrawsTheSizeAsACircleOnlyDuringTheMove)
{
    ImGuiContext* ui = test::createHeadlessImGui();
    edit->proportional = true;
    EXPECT_TRUE(circleVertices(*edit).empty()) << "no move runs";
    startGrabUp();
    edit->setProportionalSize(1.0);
    const std::vector<ImVec2> ring = circleVertices(*edit);
    ASSERT_FALSE(ring.empty());
    // Round the moved centre (the selected vertex, at the origin until the move goes on), about as wide as 1 m
    // across the line of sight is on the screen.
    ImVec2 centre(0, 0);
    for (const ImVec2& p : ring) centre = ImVec2(centre.x + p.x / float(ring.size()), centre.y + p.y / float(ring.size()));
    const ImVec2 vertex = screenOf(positionOf(ids[0]));
    EXPECT_NEAR(centre.x, vertex.x, 2.0f);
    EXPECT_NEAR(centre.y, vertex.y, 2.0f);
    float nearest = 1e9f, farthest = 0.0f;
    for (const ImVec2& p : ring) {
        const float d = std::hypot(p.x - centre.x, p.y - centre.y);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    const ImVec2 metre = screenOf(positionOf(ids[2]));  // 1 m along x from it
    const float reach = std::hypot(metre.x - vertex.x, metre.y - vertex.y);
    EXPECT_GT(nearest, 0.3f * reach);
    EXPECT_LT(farthest, 2.0f * reach);
    EXPECT_LT(farthest - nearest, 4.0f) << "a circle, not an ellipse";

    edit->proportional = false;
    EXPECT_TRUE(circleVertices(*edit).empty()) << "off, no circle";
    endMove("", false);
    edit->proportional = true;
    EXPECT_TRUE(circleVertices(*edit).empty()) << "the move ended";
    ImGui::DestroyContext(ui);
}

}  // namespace
}  // namespace zelt
