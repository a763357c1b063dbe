// Box selection over the view in edit mode, B and a drag through the view's input in a headless ImGui frame: what
// lies inside joins (or leaves) the mesh selection by the select mode, and the status counts it.
#include "app/meshes/mesh_edit_fixture.h"
#include "app/view/tools.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/view/tools/selection_tools.h"
#include "support/headless_imgui.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace zelt {
namespace {

struct MeshShapeSelect : test::MeshEditFixture {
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
    void frame(ImVec2 mouse, bool down, bool ctrl, int key = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyCtrl = ctrl;
        if (key) io.KeysDown[key] = true;
        ImGui::NewFrame();
        ImGui::Begin("Spectator 3D");
        app->viewTools.finishViewInput(ImVec2(0, 0), ImVec2(float(test::kMeshViewWidth), float(test::kMeshViewHeight)), true);
        ImGui::End();
        ImGui::EndFrame();
        if (key) io.KeysDown[key] = false;
    }
    // B, then a drag over the screen box round the points (6 px of margin).
    void boxAround(const std::vector<std::size_t>& corners, bool ctrl)
    {
        ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (std::size_t c : corners) {
            const ImVec2 s = screenOf(positionOf(ids[c]));
            lo = ImVec2(std::min(lo.x, s.x - 6), std::min(lo.y, s.y - 6));
            hi = ImVec2(std::max(hi.x, s.x + 6), std::max(hi.y, s.y + 6));
        }
        frame(lo, false, false, GLFW_KEY_B);  // Ctrl+B would be the bevel
        ASSERT_EQ(app->viewTools.shapes.selectShape, kShapeBox);
        frame(lo, false, ctrl);
        frame(lo, true, ctrl);
        frame(hi, true, ctrl);
        frame(hi, false, ctrl);
    }
};

TEST_F(MeshShapeSelect, ABoxRoundHalfAQuadTakesItsCornersNotItsFarEdgesNorTheFace)
{
    load(test::square());  // corners 0 (0,0), 1 (1,0), 2 (0,1), 3 (1,1)
    edit->enterEditMode();
    struct Case {
        int selectMode;
        bool ctrl;
        const char* status;
        std::size_t verts, edges, faces;
    };
    for (const Case& c : {Case{0, false, "2 selected", 2, 0, 0}, Case{1, false, "1 selected", 0, 1, 0},
                          Case{2, false, "0 selected", 0, 0, 0}}) {
        SCOPED_TRACE(c.selectMode);
        edit->setSelectMode(c.selectMode);
        boxAround({0, 1}, c.ctrl);
        EXPECT_EQ(app->shared.statusText(), c.status);
        EXPECT_EQ(edit->selVerts.size(), c.verts);
        EXPECT_EQ(edit->selEdges.size(), c.edges);
        EXPECT_EQ(edit->selFaces.size(), c.faces);
    }
    edit->setSelectMode(1);
    boxAround({0, 1}, false);
    EXPECT_TRUE(edit->selEdges.count(mesh::edgeKey(ids[0], ids[1])));
    // The whole quad in face mode.
    edit->setSelectMode(2);
    boxAround({0, 1, 2, 3}, false);
    EXPECT_EQ(edit->selFaces.size(), 1u);

    // Ctrl takes out, and counts what was inside even when it was not selected.
    edit->setSelectMode(0);
    edit->selectAllMesh(0);
    edit->selVerts.insert(ids[0]);
    edit->refreshMeshSelection();
    boxAround({2, 3}, true);
    EXPECT_EQ(app->shared.statusText(), "2 taken out of the selection");
    EXPECT_EQ(edit->selVerts, std::unordered_set<std::uint32_t>{ids[0]});
    boxAround({0, 2}, true);
    EXPECT_TRUE(edit->selVerts.empty());
}

}  // namespace
}  // namespace zelt
