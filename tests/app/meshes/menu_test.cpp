// The mesh menu in a headless ImGui frame: the asked-for popup opens (its index held to the six popups), the
// merge distance keeps to its range, Bridge with nothing selected leaves the drawing as it was, and Select
// similar's criteria.
#include "app/meshes/mesh_edit_fixture.h"
#include "scene/vr_shared.h"
#include "support/headless_imgui.h"

#include <imgui_internal.h>

namespace zelt {
namespace {

struct MeshMenu : test::MeshEditFixture {
    ImGuiContext* ui = nullptr;
    void SetUp() override
    {
        MeshEditFixture::SetUp();
        ui = test::createHeadlessImGui();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(ui);
        MeshEditFixture::TearDown();
    }
    // One frame of the menus inside a window; which popups are open at its end.
    std::vector<std::string> frame()
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::Begin("Spectator 3D");
        edit->drawMenus();
        std::vector<std::string> open;
        for (const char* id : {"Merge##mesh", "Delete##mesh", "Select similar##mesh", "Edge##mesh", "Extrude##mesh",
                               "Vertex##mesh"})
            if (ImGui::IsPopupOpen(id)) open.push_back(id);
        ImGui::End();
        ImGui::EndFrame();
        return open;
    }
};

TEST_F(MeshMenu, TheAskedPopupOpensItsIndexHeldToTheSix)
{
    load(test::box());
    edit->enterEditMode();
    struct Case {
        int asked;
        const char* opens;
    };
    for (const Case& c : {Case{2, "Delete##mesh"}, Case{9, "Vertex##mesh"}, Case{1, "Merge##mesh"}}) {
        SCOPED_TRACE(c.asked);
        edit->pendingPopup = c.asked;
        EXPECT_EQ(frame(), std::vector<std::string>{c.opens});
        EXPECT_EQ(edit->pendingPopup, 0);
        ImGui::GetCurrentContext()->OpenPopupStack.clear();
    }
}

TEST_F(MeshMenu, MergeDistanceKeepsToItsRange)
{
    for (auto [typed, kept] : {std::pair{0.0, 1e-6}, std::pair{25.0, 10.0}, std::pair{0.05, 0.05}}) {
        edit->setMergeDistance(typed);
        EXPECT_DOUBLE_EQ(edit->mergeDistance, kept);
    }
}

TEST_F(MeshMenu, BridgeWithNothingSelectedChangesNothing)
{
    load(test::box());
    const std::string before = state();
    edit->enterEditMode();
    app->shared.setStatus("");
    edit->bridgeSelectedLoops();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(steps(), 0u);
    EXPECT_FALSE(app->shared.statusText().empty()) << "the operator's refusal is shown";
}

TEST_F(MeshMenu, SelectSimilarLengthAndFaceSides)
{
    // Parallel lines of these lengths, one metre apart.
    const std::vector<double> lengths = {1.0, 0.985, 1.015, 0.975, 1.025};
    test::MeshFixture m;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        m.point(0, double(i), 0);
        m.point(lengths[i], double(i), 0);
        m.line(2 * i, 2 * i + 1);
    }
    load(m);
    edit->enterEditMode();
    edit->setSelectMode(1);
    edit->selEdges = {mesh::edgeKey(ids[0], ids[1])};
    edit->selectSimilar(0);
    EXPECT_EQ(edit->selEdges.size(), 3u) << "within 2 %: 0.985 and 1.015, not 0.975 or 1.025";
    EXPECT_EQ(app->shared.statusText(), "Select similar: 2 more");

    load(test::box());
    edit->setSelectMode(2);
    edit->selFaces = {mesh::faceKey({ids[4], ids[5], ids[7], ids[6]})};
    edit->selectSimilar(1);
    EXPECT_EQ(edit->selFaces.size(), 1u) << "no other face looks up";
    edit->selectSimilar(2);
    EXPECT_EQ(edit->selFaces.size(), 6u) << "every face has four sides";
}

}  // namespace
}  // namespace zelt
