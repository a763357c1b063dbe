// Edit mode's cloud-fitting commands through the App's cloud sample and the mesh menu, clicked in a headless ImGui
// frame: a floor outline traced along a posed room scan's walls goes up to its ceiling, onto the cloud moves only
// the vertices in reach, the guards' texts; and the sample the App keeps (served again, rebuilt on a change).
#include "app/meshes/mesh_edit_fixture.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/view/tools/slide_tool.h"
#include "app/view/tools/transform_tool.h"
#include "scene/undo_stack.h"
#include "app/clouds/cloud_sampler.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "model/cloud_sample.h"
#include "scene/vr_shared.h"
#include "support/headless_imgui.h"
#include "ui/imgui_glue/test_engine_hooks.h"

#include <imgui_internal.h>

#include <map>
#include <random>

namespace zelt {
namespace {

struct MeshCloudFit : test::MeshEditFixture {
    ImGuiContext* ui = nullptr;
    std::map<ImGuiID, ImRect> rects;
    std::map<std::string, ImRect> items;  // label -> where it was drawn in the last frame

    void SetUp() override
    {
        MeshEditFixture::SetUp();
        app->bindCallbacks();  // as at start-up: the view's cloud sampler is the App's
        ui = test::createHeadlessImGui();
        ui::ItemHooks hooks;
        hooks.user = this;
        hooks.itemAdd = [](ImGuiContext*, const ImRect& bb, ImGuiID id, void* self) {
            static_cast<MeshCloudFit*>(self)->rects[id] = bb;
        };
        hooks.itemInfo = [](ImGuiContext*, ImGuiID id, const char* label, int, void* self) {
            auto* f = static_cast<MeshCloudFit*>(self);
            if (label && f->rects.count(id)) f->items[label] = f->rects[id];
        };
        ui::setItemHooks(ui, hooks);
    }
    void TearDown() override
    {
        ui::setItemHooks(ui, {});
        ImGui::DestroyContext(ui);
        MeshEditFixture::TearDown();
    }
    void frame(ImVec2 mouse, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::Begin("Spectator 3D");
        edit->drawMenus();
        ImGui::End();
        ImGui::EndFrame();
    }
    // Opens the popup as its key does and clicks the item as a user would: over it, press, release.
    void choose(int popup, const std::string& item)
    {
        edit->pendingPopup = popup;
        frame(ImVec2(200, 200), false);
        frame(ImVec2(200, 200), false);
        ASSERT_TRUE(items.count(item)) << item;
        const ImVec2 at = items[item].GetCenter();
        frame(at, false);
        frame(at, true);
        frame(at, false);
        frame(at, false);
    }
    // A cloud slot whose points lie at `world` in the view: stored shifted back by the pose's move.
    CloudSlot& addCloud(const std::vector<glm::dvec3>& world, const glm::dvec3& poseMove)
    {
        auto cloud = std::make_shared<LoadedOctree>();
        cloud->cloudMin[0] = 500.0, cloud->cloudMin[1] = -300.0, cloud->cloudMin[2] = 20.0;
        const glm::dvec3 origin(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]);
        for (const glm::dvec3& p : world) {
            const glm::dvec3 local = p - poseMove - origin;
            OctPoint q;
            q.x = float(local.x), q.y = float(local.y), q.z = float(local.z);
            cloud->points.push_back(q);
        }
        CloudSlot slot;
        slot.octree = cloud;
        slot.id = 40 + app->cloudList.clouds.size();
        slot.pose[12] = poseMove.x, slot.pose[13] = poseMove.y, slot.pose[14] = poseMove.z;
        app->cloudList.clouds.push_back(slot);
        return app->cloudList.clouds.back();
    }
};

// A scanned room in survey coordinates: floor at 20 m, ceiling 2.5 m above, four walls, 5 cm apart, 4 mm noise.
std::vector<glm::dvec3> roomScan(const glm::dvec3& corner, double width, double depth, double height)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-0.004, 0.004);
    std::vector<glm::dvec3> out;
    auto add = [&](double x, double y, double z) { out.push_back(corner + glm::dvec3(x, y, z) + glm::dvec3(noise(rng), noise(rng), noise(rng))); };
    const double s = 0.05;
    for (double x = 0; x <= width + 1e-9; x += s)
        for (double y = 0; y <= depth + 1e-9; y += s) {
            add(x, y, 0.0);
            add(x, y, height);
        }
    for (double z = s; z < height; z += s) {
        for (double x = 0; x <= width + 1e-9; x += s) {
            add(x, 0, z);
            add(x, depth, z);
        }
        for (double y = s; y < depth; y += s) {
            add(0, y, z);
            add(width, y, z);
        }
    }
    return out;
}

TEST_F(MeshCloudFit, AFloorOutlineAlongTheWallsOfAPosedScanGoesUpToTheCeiling)
{
    const glm::dvec3 corner(612.0, -245.0, 20.0);
    addCloud(roomScan(corner, 4.0, 3.0, 2.5), glm::dvec3(3.0, -2.0, 0.5) /* a registered scan's move */);
    test::MeshFixture outline;
    for (const glm::dvec2& c : {glm::dvec2(0, 0), glm::dvec2(4, 0), glm::dvec2(4, 3), glm::dvec2(0, 3)})
        outline.point(corner.x + c.x, corner.y + c.y, corner.z);
    outline.face({0, 1, 2, 3});
    load(outline);
    edit->enterEditMode();
    edit->setSelectMode(2);
    edit->selectAllMesh(1);
    const std::string before = state();

    choose(5, "Extrude to the cloud (flat)");
    const std::string status = app->shared.statusText();
    ASSERT_EQ(status.rfind("Extruded to the cloud: 2.", 0), 0u) << status;
    EXPECT_NE(status.find("(4 of 4 corners met it)"), std::string::npos) << status;
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(faceCount(), 5u);  // the outline moved up as the top, and its four sides
    std::size_t up = 0;
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.p.z > corner.z + 1.0) {
                EXPECT_NEAR(p.p.z - corner.z, 2.5, 0.02);
                ++up;
            }
    }
    EXPECT_EQ(up, 4u);
    undo();
    EXPECT_EQ(state(), before);
}

TEST_F(MeshCloudFit, OntoTheCloudMovesOnlyTheVerticesInReachAndTheGuardsSpeak)
{
    addCloud({{0.2, 0.0, 0.3}, {4.0, 0.1, 0.0}, {6.0, 0.0, 0.8}}, glm::dvec3(0.0));
    test::MeshFixture row;
    for (int i = 0; i < 5; ++i) row.point(2.0 * i, 0, 0);
    for (std::size_t i = 0; i < 4; ++i) row.line(i, i + 1);
    load(row);
    edit->enterEditMode();
    edit->selectAllMesh(1);
    choose(6, "Onto the cloud (nearest point)");
    EXPECT_EQ(app->shared.statusText(), "2 vertices put onto the cloud");
    EXPECT_EQ(steps(), 1u);
    const std::vector<glm::dvec3> expected = {{0.2, 0, 0.3}, {2, 0, 0}, {4, 0.1, 0}, {6, 0, 0}, {8, 0, 0}};
    for (std::size_t i = 0; i < 5; ++i) {
        const glm::dvec3 p = positionOf(ids[i]);
        EXPECT_NEAR(glm::length(p - expected[i]), 0.0, 1e-4) << i;  // the cloud's points are floats
    }

    struct Guard {
        int mode;
        std::size_t selected;
        bool sampler;
        const char* status;
    };
    for (const Guard& g : {Guard{2, 0, true, "Select vertices"}, Guard{0, 2, true, "Flatten: select three vertices or more"},
                           Guard{1, 2, true, "Flatten: select three vertices or more"}, Guard{0, 3, false, "No cloud"},
                           Guard{2, 1, false, "No cloud"}}) {
        edit->selVerts.clear();
        for (std::size_t i = 0; i < g.selected; ++i) edit->selVerts.insert(ids[i]);
        edit->refreshMeshSelection();
        gen::CloudSampler kept = edit->cloudSampler;
        if (!g.sampler) edit->cloudSampler = nullptr;
        const std::string before = state();
        edit->flattenSelected(g.mode);
        EXPECT_EQ(app->shared.statusText(), g.status) << g.mode;
        EXPECT_EQ(state(), before);
        edit->cloudSampler = kept;
    }
    EXPECT_EQ(steps(), 1u);
    // Their own plane needs no cloud.
    edit->cloudSampler = nullptr;
    edit->selectAllMesh(1);
    edit->flattenSelected(1);
    EXPECT_EQ(app->shared.statusText().rfind("Flattened 5 vertices onto their plane (normal ", 0), 0u);
    EXPECT_EQ(steps(), 2u);
    edit->extrudeSelectionToCloud(true);
    EXPECT_EQ(app->shared.statusText(), "Extrude to the cloud: no cloud");
}

TEST_F(MeshCloudFit, TheKeptSampleIsServedAgainUntilTheCloudsChange)
{
    // No shown cloud: an empty sample, never null.
    std::shared_ptr<const gen::CloudSample> none = app->cloudSampler.sampleCloud(glm::dvec3(0.0), glm::dvec3(1.0));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->points.empty());

    std::vector<glm::dvec3> grid;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) grid.push_back({i * 0.25, j * 0.25, 0.0});
    addCloud(grid, glm::dvec3(0.0));
    for (glm::dvec3& p : grid) p.z = 5.0;
    addCloud(grid, glm::dvec3(0.0, 0.0, 5.0));  // drawn 5 m up by its pose
    app->cloudList.selectedCloud = 0;
    app->view.cloudDisplay.shown = true;
    // A zero-size box samples half a metre round it.
    const std::shared_ptr<const gen::CloudSample> first = app->cloudSampler.sampleCloud(glm::dvec3(2.0, 2.0, 0.0), glm::dvec3(2.0, 2.0, 0.0));
    EXPECT_EQ(first->points.size(), 25u);  // 1 m x 1 m of a 0.25 m grid, bounds included
    EXPECT_EQ(app->cloudSampler.sampleCloud(glm::dvec3(2.0, 2.0, 0.0), glm::dvec3(2.2, 2.3, 0.1)), first);

    struct Change {
        const char* name;
        std::function<void()> make, undo;
    };
    CloudList& l = app->cloudList;
    const std::vector<Change> changes = {
        {"the selected cloud's eye", [&] { app->view.cloudDisplay.shown = false; }, [&] { app->view.cloudDisplay.shown = true; }},
        {"another cloud's eye", [&] { l.clouds[1].style.visible = false; }, [&] { l.clouds[1].style.visible = true; }},
        {"a pose", [&] { l.clouds[1].pose[14] = 0.5; }, [&] { l.clouds[1].pose[14] = 5.0; }},
        {"the loaded points", [&] { l.clouds[0].octree->points.pop_back(); }, [&] { l.clouds[0].octree->points.push_back({}); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const std::uint64_t h = app->cloudSampler.cloudStateHash();
        c.make();
        EXPECT_NE(app->cloudSampler.cloudStateHash(), h);
        const std::shared_ptr<const gen::CloudSample> next = app->cloudSampler.sampleCloud(glm::dvec3(2.0), glm::dvec3(2.0));
        EXPECT_NE(next, first);
        c.undo();
    }
    // The posed cloud is sampled where it is drawn: a box round z = 5.5 finds it after its move to 0.5 + 5.
    l.clouds[1].pose[14] = 5.5;
    const std::shared_ptr<const gen::CloudSample> raised = app->cloudSampler.sampleCloud(glm::dvec3(2.0, 2.0, 5.5), glm::dvec3(2.0, 2.0, 5.5));
    ASSERT_FALSE(raised->points.empty());
    EXPECT_NEAR(raised->lo.z, 5.5, 1e-6);
}

TEST_F(MeshCloudFit, TenMillionPositionsKeepEveryThird)
{
    CloudSlot& slot = addCloud({}, glm::dvec3(0.0));
    std::vector<OctPoint>& many = slot.octree->points;
    many.resize(10000000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = OctPoint{float(i % 1000) * 1e-3f - 500.0f, float(i / 1000 % 1000) * 1e-3f + 300.0f, float(i / 1000000) * 0.1f - 20.0f};
    const std::shared_ptr<const gen::CloudSample> s = app->cloudSampler.sampleCloud(glm::dvec3(0.0), glm::dvec3(1.0));
    ASSERT_EQ(s->points.size(), 3333334u);
    const auto& c = *app->cloudList.clouds[0].octree;
    const glm::dvec3 origin(c.cloudMin[0], c.cloudMin[1], c.cloudMin[2]);
    for (std::size_t k : {std::size_t(0), std::size_t(1), std::size_t(3333333)}) {
        const OctPoint& p = c.points[3 * k];
        EXPECT_EQ(s->points[k], glm::dvec3(p.x, p.y, p.z) + origin) << k;
    }
}

}  // namespace
}  // namespace zelt
