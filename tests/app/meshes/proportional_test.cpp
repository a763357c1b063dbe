// Proportional editing in edit mode's grab: mesh vertices near the selection follow it by a smooth fall-off of
// the proportional size, a new size first puts the last neighbours back, and the whole move is one undo step.
#include "app/meshes/mesh_edit_fixture.h"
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

}  // namespace
}  // namespace zelt
