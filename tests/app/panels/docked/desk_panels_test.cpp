// The desktop panels bound to the App: the Layers panel's requests through the App's cloud list and undo
// history.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "platform/paths.h"
#include "render/view_camera.h"
#include "scene/layer_table.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "support/test_paths.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace zelt {
namespace {

// Drives the Layers panel on an App without a window, either by handing carryOut a filled request
// or by drawing headless frames and clicking in them. Clouds, links, layers and contours are put
// straight into the App's lists, and the outcome is read from those lists, the camera or the
// status text. Each test declares the temporary folder, then this guard, then the App: the
// settings folder is redirected before the App exists, and the App is gone before the guard ends
// the redirection and the folder is removed.
class SettingsDirGuard {
public:
    explicit SettingsDirGuard(const std::filesystem::path& dir) { platform::overrideSettingsDir(dir); }
    ~SettingsDirGuard() { platform::overrideSettingsDir({}); }
};

TEST(DeskPanels, ALayerRenameThroughTheAppIsOneUndoStepAndCloudsStayOnTheLayer)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    auto app = std::make_unique<App>();
    app->commands.bindCommandHooks();
    appendNewLayer(app->shared);
    CloudSlot slot;
    slot.octree = std::make_shared<LoadedOctree>();
    // A cloud names its layer by index, not by name, so the rename, its undo and its redo must all
    // leave this 1 as it is.
    slot.layer = 1;
    slot.id = 7;
    app->cloudList.clouds.push_back(slot);
    ui::LayersPanel& panel = app->deskPanels.layers;
    // No frame is drawn in this test, so the panel's frame data is read by hand before a request
    // is carried out.
    panel.readFrameData();
    ui::LayersPanelRequests r;
    r.layerRenameIndex = 1;
    r.layerRenameNew = "Walls";
    panel.carryOut(r);
    ASSERT_EQ(layerName(app->shared.layers[1]), "Walls");
    // True undoes and false redoes. A single undo has to bring back the old name, which shows that
    // the rename made one step.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_EQ(layerName(app->shared.layers[1]), "Layer 1");
    EXPECT_EQ(app->cloudList.clouds[0].layer, 1);
    ASSERT_TRUE(app->commands.undoRedo(false));
    EXPECT_EQ(layerName(app->shared.layers[1]), "Walls");
    EXPECT_EQ(app->cloudList.clouds[0].layer, 1);
}

// A double-click on a cloud's row frames that cloud alone: another cloud by its own box where the view draws
// it, however far from the current one it lies, and it stays not current; the current cloud by the view itself.
TEST(DeskPanels, FramingACloudFitsTheViewToItsOwnBoxAndLeavesTheCurrentCloud)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    auto app = std::make_unique<App>();
    // Two cubes with a corner at the origin, 40 m and 2 m wide; they get the ids 1 and 2 because
    // the list's size is read before the push.
    for (float size : {40.0f, 2.0f}) {
        CloudSlot slot;
        slot.octree = std::make_shared<LoadedOctree>();
        for (int a = 0; a < 3; ++a) {
            slot.octree->boundsMin[a] = 0;
            slot.octree->boundsMax[a] = size;
        }
        slot.id = std::uint64_t(app->cloudList.clouds.size() + 1);
        app->cloudList.clouds.push_back(slot);
    }
    // The current cloud is held twice, as an index and as a pointer to its octree, and the two
    // have to name the same cloud.
    app->cloudList.selectedCloud = 0;
    app->cloudList.current = app->cloudList.clouds[0].octree;
    // The second survey lies 820 km east of the first.
    const std::shared_ptr<LoadedOctree> far = app->cloudList.clouds[1].octree;
    // Near 820000 a float moves in steps of 0.0625, which is why the centre is compared below with
    // a tolerance of 1 and not exactly.
    const glm::mat4 east = glm::translate(glm::mat4(1.0f), glm::vec3(820000.0f, 0, 0));
    app->view.cloudPoses.push_back({far, east});
    ui::LayersPanel& panel = app->deskPanels.layers;
    panel.readFrameData();

    ui::LayersPanelRequests r;
    r.frameCloud = 1;
    panel.carryOut(r);
    // The 2 m box has its middle at (1, 1, 1), which the pose moves to (820001, 1, 1). The base
    // matrix is taken from the current cloud's centre, not from the framed cloud's.
    const glm::vec3 drawnCentre = glm::vec3(cloudBaseMatrix(app->cloudList.current->centre) * east * glm::vec4(1, 1, 1, 1));
    EXPECT_LT(glm::length(app->view.camera.orbitCentre - drawnCentre), 1.0f) << "centred on the far cloud";
    EXPECT_LT(app->view.camera.orbitDistance, 20.0f) << "as near as its own 2 m box asks";
    EXPECT_TRUE(app->view.camera.framed);
    EXPECT_EQ(app->cloudList.selectedCloud, 0) << "framing does not change the current cloud";
    EXPECT_NE(app->shared.statusText().find("Framed "), std::string::npos);

    // The first request left framed true, so finding it false afterwards proves that this second
    // request cleared it.
    r = {};
    r.frameCloud = 0;
    panel.carryOut(r);
    EXPECT_FALSE(app->view.camera.framed) << "the current cloud is framed by the view on its next frame";
}

// The Layers panel drawn through the App's panel contents, in a window of a headless frame.
struct LayersFrames {
    // Members are initialised in the order they are declared, so the context has to stand before
    // the items that are built on it.
    ImGuiContext* ctx = test::createHeadlessImGui();
    test::ImGuiItems items{ctx};
    App& app;
    explicit LayersFrames(App& a) : app(a) {}
    ~LayersFrames() { ImGui::DestroyContext(ctx); }
    // The lambda keeps this pointer, so a copied LayersFrames would still draw through the object
    // it was copied from.
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 880));
        ImGui::Begin("Layers");
        app.panelHost.panelContents["Layers"]();
        ImGui::End();
    };
    void frame() { items.frame(draw); }
    // A click needs frames to be drawn while it happens, so the drawing function is passed along
    // with the label.
    void click(const std::string& label) { items.click(label, draw); }
};

TEST(DeskPanels, BundlesOfTheCloudLinksAreListedAndTheirLinksForgottenOnlyAfterTheQuestion)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    auto app = std::make_unique<App>();
    appendNewLayer(app->shared);
    for (std::uint64_t id : {7, 8, 9}) {
        CloudSlot slot;
        slot.octree = std::make_shared<LoadedOctree>();
        slot.id = id;
        slot.name = "scan" + std::to_string(id);
        // Scans 7 and 8 lie on layer 0 and scan 9 on layer 1, so the bundle spans two layers and
        // is listed under both, each row naming the other layer.
        slot.layer = id == 9 ? 1 : 0;
        slot.bundleLinked = true;
        app->cloudList.clouds.push_back(slot);
    }
    CloudLink aligned;
    aligned.cloudA = 7;
    aligned.cloudB = 8;
    aligned.quality0 = 0.62;
    aligned.quality1 = 0.012;
    CloudLink byHand;
    byHand.cloudA = 8;
    byHand.cloudB = 9;
    // The links 7-8 and 8-9 form a chain through scan 8, which makes one bundle of three although
    // 7 and 9 have no link of their own.
    app->cloudList.cloudLinks = {aligned, byHand};
    LayersFrames f(*app);
    f.frame();
    f.frame();
    EXPECT_TRUE(f.items.has("Bundle 1  (3 clouds, 3 shown)  -- also on Layer 1###lbundle")) << "under layer 0";
    EXPECT_TRUE(f.items.has("Bundle 1  (3 clouds, 3 shown)  -- also on 0###lbundle")) << "and under layer 1";
    ASSERT_TRUE(f.items.has("Connections (2)###conn"));
    f.click("Connections (2)###conn");
    ASSERT_TRUE(f.items.has("Break##link"));
    f.click("Break##link");
    f.frame();
    EXPECT_EQ(app->cloudList.cloudLinks.size(), 2u) << "nothing is forgotten before the answer";
    ASSERT_TRUE(f.items.has("Cancel##linkdropno"));
    f.click("Cancel##linkdropno");
    f.frame();
    EXPECT_EQ(app->cloudList.cloudLinks.size(), 2u);

    // The items noted so far are dropped and a new frame is drawn, so the next click goes to a
    // button that is still there after the cancelled question.
    f.items.forget();
    f.frame();
    f.click("Break##link");  // the last one drawn: scan8 -> scan9
    f.frame();
    ASSERT_TRUE(f.items.has("Forget##linkdropyes"));
    f.click("Forget##linkdropyes");
    f.frame();
    ASSERT_EQ(app->cloudList.cloudLinks.size(), 1u);
    EXPECT_EQ(app->cloudList.cloudLinks[0].cloudB, 8u) << "the aligned link stays";
    // Scan 9 was tied to the others only through the link to scan 8, so without it no bundle holds
    // it.
    EXPECT_EQ(app->cloudList.computeBundles().bundleOf.count(9), 0u) << "scan9 left the bundle";
    EXPECT_TRUE(app->cloudList.clouds[0].bundleLinked) << "a broken link leaves the clouds' flags";
}

TEST(DeskPanels, ContourRowsStandUnderTheirLayersAndTheirDeleteIsOneUndoStep)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    auto app = std::make_unique<App>();
    appendNewLayer(app->shared);
    {
        std::lock_guard lock(app->shared.layersMutex);
        // The layer's name decides where the major contours are listed, so their row is expected
        // lower down, under this second layer.
        draw::setFixedText(app->shared.layers[1].name, "CONTOURS_MAJOR");
    }
    auto contours = std::make_shared<ContourLines>();
    contours->origin = {0, 0, 100};
    for (int i = 0; i < 1203; ++i) {
        ContourLine line;
        line.first = 0;
        line.count = 2;
        line.elevation = float(i % 7);
        // The remainder is 0 for i = 0, 401 and 802, which leaves 1200 minor lines. The panel's
        // row groups the digits as "1,200", while the status text below writes 1203 plainly.
        line.major = i % 401 == 0 ? 1 : 0;  // three major lines
        contours->lines.push_back(line);
    }
    contours->points = {{0, 0}, {1, 1}};
    app->shared.setContourLines(contours);
    LayersFrames f(*app);
    f.frame();
    f.frame();
    // No layer is named CONTOURS: the minor ones are listed under the first layer.
    ASSERT_TRUE(f.items.has("   Contours (1,200 lines)##ctr"));
    ASSERT_TRUE(f.items.has("   Major contours (3 lines)##ctr"));
    EXPECT_GT(f.items.rect("   Major contours (3 lines)##ctr").Min.y, f.items.rect("   Contours (1,200 lines)##ctr").Min.y);

    ui::LayersPanelRequests r;
    // This one request deletes minor and major lines together, as the count of 1203 in the status
    // shows.
    r.contourRequests = {2};
    app->deskPanels.layers.carryOut(r);
    EXPECT_EQ(app->shared.contours, nullptr);
    EXPECT_EQ(app->shared.statusText(), "Contours: 1203 lines deleted -- Ctrl+Z puts them back.");
    // With nothing left, the request only reports. It must add no undo step, or the single undo
    // below would not bring the contours back.
    app->deskPanels.layers.carryOut(r);
    EXPECT_EQ(app->shared.statusText(), "Contours: there are none to delete.");
    ASSERT_TRUE(app->commands.undoRedo(true));
    ASSERT_NE(app->shared.contours, nullptr);
    EXPECT_EQ(app->shared.contours->lines.size(), 1203u) << "one undo step brings them all back";
}

TEST(DeskPanels, DeleteInTheLayersPanelAsksToUnloadTheCurrentCloudUnlessCloudsAreBusy)
{
    test::TempDir dir;
    SettingsDirGuard guard(dir.path());
    auto app = std::make_unique<App>();
    CloudSlot slot;
    slot.octree = std::make_shared<LoadedOctree>();
    slot.id = 7;
    app->cloudList.clouds.push_back(slot);
    app->cloudList.selectedCloud = 0;
    LayersFrames f(*app);
    f.frame();
    f.frame();  // the panel's window, new, has the focus
    // The key is down for one frame and up for the next, so a second call counts as a new press
    // and not as a key still held.
    auto pressDelete = [&] {
        ImGui::GetIO().KeysDown[GLFW_KEY_DELETE] = true;
        f.frame();
        ImGui::GetIO().KeysDown[GLFW_KEY_DELETE] = false;
        f.frame();
    };
    // The busy flag alone stands in for a running save. The same key press is sent with and
    // without it, so the flag is what makes the difference.
    app->cloudList.cloudSaveJob.busy = true;
    pressDelete();
    EXPECT_EQ(app->cloudList.unloadCloudIndex, -1) << "not while a cloud is being saved";
    app->cloudList.cloudSaveJob.busy = false;
    pressDelete();
    EXPECT_EQ(app->cloudList.unloadCloudIndex, 0) << "the unload question is asked for the current cloud";
}

}  // namespace
}  // namespace zelt
