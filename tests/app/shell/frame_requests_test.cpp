// The App's guarded undo and redo (keys, VR requests, the command line), the panel and clipboard keys, what
// the desktop publishes to the VR session, the VR requests on the current cloud and the layer hooks of the
// command framework.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/shell/frame_loop.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <imgui.h>
#include "support/headless_imgui.h"

namespace zelt {
namespace {

// Runs an App without a window: ImGui gets a headless context, keys are written straight into its
// input state, and a test either draws a frame or calls one of the App's steps by hand. The
// settings folder is a temporary one for as long as the App lives.
class AppFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is redirected before the App is built, so that its constructor already sees
        // the temporary one; TearDown lifts the redirection after the App is gone.
        platform::overrideSettingsDir(dir_.path());
        ctx_ = test::createHeadlessImGui(ImVec2(1600, 900));
        app_ = std::make_unique<App>();
        // An empty cloud is current from the start; tests give it points or put the same octree
        // into a slot of the cloud list.
        app_->cloudList.current = std::make_shared<LoadedOctree>();
    }
    void TearDown() override
    {
        // The App goes before the ImGui context, so that nothing it does while being destroyed
        // meets a context that no longer exists.
        app_.reset();
        ImGui::DestroyContext(ctx_);
        platform::overrideSettingsDir({});
    }
    void frame(float dt = 1.0f / 60.0f)
    {
        ImGui::GetIO().DeltaTime = dt;
        ImGui::NewFrame();
        // The panels have to be built between NewFrame and Render, as ImGui demands; the App's key
        // handling runs within this call too, which is why press() needs nothing more than frames.
        app_->panelHost.uiFrame();
        ImGui::Render();
    }
    // Draws two frames, one with the key down and one with it up, so that a second press of the
    // same key counts as a new one. Ctrl and Alt are set from the arguments and cleared
    // afterwards; Shift is left as it is, so a test that needs it sets and clears it around the
    // call.
    void press(int glfwKey, bool ctrl = false, bool alt = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyAlt = alt;
        io.KeysDown[glfwKey] = true;
        frame();
        io.KeysDown[glfwKey] = false;
        io.KeyCtrl = io.KeyAlt = false;
        frame();
    }
    // Pushes a cloud-pose step of the given group.
    void pushCloudStep(std::int32_t group, std::uint64_t cloud = 7)
    {
        UndoStep s;
        s.kind = UndoCloudPose;
        s.cloudId = cloud;
        // Group 0 means a step of its own; neighbouring steps that share another number are undone
        // and redone together.
        s.group = group;
        app_->document.history.pushUndo(std::move(s));
    }
    test::TempDir dir_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<App> app_;
};

// One step of its own lies under three of group 4. Undo takes the three and leaves one, and redo
// brings the stack back to four. With the loader marked as running, the same stacks must stay
// untouched and the refusal must reach both the caller and the status line.
TEST_F(AppFrame, AGroupedCloudGestureUndoesAsOneAndALoadHoldsCloudSteps)
{
    App& app = *app_;
    pushCloudStep(0);
    for (std::uint64_t cloud = 7; cloud < 10; ++cloud) pushCloudStep(4, cloud);
    EXPECT_TRUE(app.commands.undoRedo(true));
    EXPECT_EQ(app.document.history.undoStack.size(), 1u);
    EXPECT_EQ(app.document.history.redoStack.size(), 3u);
    EXPECT_EQ(app.shared.statusText(), "Undo: 3 clouds taken back as one step");
    EXPECT_TRUE(app.commands.undoRedo(false));
    EXPECT_EQ(app.shared.statusText(), "Redo: 3 clouds again as one step");
    EXPECT_EQ(app.document.history.undoStack.size(), 4u);

    app.loader.running = true;
    std::string refusal;
    // The context is what commands get to work with, so calling its undoRedo takes the command
    // line's way to the guard instead of calling the App directly.
    CadCtx ctx = app.commands.commandContext();
    ASSERT_TRUE(ctx.undoRedo);
    EXPECT_FALSE(ctx.undoRedo(false, &refusal)) << "the command line's UNDO goes through the same guard";
    EXPECT_EQ(refusal, "Undo: finish the cloud gesture (or wait for the load) first");
    EXPECT_EQ(app.shared.statusText(), refusal);
    EXPECT_EQ(app.document.history.undoStack.size(), 4u) << "a refused step stays where it was";
    app.loader.running = false;
    EXPECT_FALSE(app.commands.undoRedo(false)) << "nothing to redo";
}

// Five cloud steps and one VR edit make six steps. Three undo requests take the bookmarks edit and
// two cloud steps, leaving three to redo; one redo request leaves two. Ctrl+Z and Ctrl+Y then move
// that number to three and back to two.
TEST_F(AppFrame, EveryVrUndoRequestIsOneStepAndVrEditsAreOnTheStackFirst)
{
    App& app = *app_;
    app.vr.absorbVrChanges();  // the first look takes the counters as they are
    for (int i = 0; i < 5; ++i) pushCloudStep(0);
    {
        // The block gives the mutex back before absorbVrChanges picks the record up on this same
        // thread.
        std::lock_guard lock(app.shared.vrEditMutex);
        VrEditRecord r;
        r.kind = 2;  // bookmarks
        app.shared.vrEdits.push_back(std::move(r));
    }
    // The requests are a counter, not a flag: three presses that arrive between two looks are
    // still three steps. Had the edit been put on the stack after them, the front of the redo
    // stack would be a cloud pose.
    app.shared.vrUndoRequests.fetch_add(3);
    app.vr.absorbVrChanges();
    ASSERT_EQ(app.document.history.redoStack.size(), 3u);
    EXPECT_EQ(app.document.history.redoStack.front().kind, UndoBookmarks) << "the VR edit was undone first";
    app.shared.vrRedoRequests.fetch_add(1);
    app.vr.absorbVrChanges();
    EXPECT_EQ(app.document.history.redoStack.size(), 2u);

    press(GLFW_KEY_Z, true);
    EXPECT_EQ(app.document.history.redoStack.size(), 3u) << "Ctrl+Z";
    press(GLFW_KEY_Y, true);
    EXPECT_EQ(app.document.history.redoStack.size(), 2u) << "Ctrl+Y";
}

// Layers is shown at the start and its key is pressed four times: Ctrl hides it, Alt does nothing,
// then in the Blender keymap Alt shows it and Ctrl does nothing. The two presses without effect
// are checked by the state staying as the press before left it.
TEST_F(AppFrame, ClipboardAndPanelKeysRunTheirCommandsAndToggleTheirPanels)
{
    App& app = *app_;
    press(GLFW_KEY_C, true);
    EXPECT_EQ(app.document.console.lastCommand, "COPYCLIP");
    ASSERT_TRUE(app.commandService->commandRunning()) << "nothing selected: it asks for objects";
    press(GLFW_KEY_V, true);
    EXPECT_EQ(app.document.console.lastCommand, "COPYCLIP") << "no clipboard key while a command runs";
    CadCtx ctx = app.commands.commandContext();
    // COPYCLIP is still waiting for objects, and a running command holds back the clipboard keys;
    // it is cancelled so that the panel keys below are tried with no command active.
    app.document.console.cancel(ctx);

    ASSERT_FALSE(app.panelHost.panelShown("Surfaces"));
    press(GLFW_KEY_KP_4, true);
    EXPECT_TRUE(app.panelHost.panelShown("Surfaces"));
    EXPECT_EQ(app.shared.statusText(), "Surfaces: shown");
    press(GLFW_KEY_KP_ADD, true);
    EXPECT_FALSE(app.panelHost.panelShown("Layers"));
    EXPECT_EQ(app.shared.statusText(), "Layers: hidden");
    press(GLFW_KEY_KP_ADD, false, true);
    EXPECT_FALSE(app.panelHost.panelShown("Layers")) << "Alt is the chord only in the Blender keymap";
    app.document.console.blenderKeys = true;
    press(GLFW_KEY_KP_ADD, false, true);
    EXPECT_TRUE(app.panelHost.panelShown("Layers"));
    press(GLFW_KEY_KP_ADD, true);
    EXPECT_TRUE(app.panelHost.panelShown("Layers")) << "and Ctrl is not";
}

TEST_F(AppFrame, DeleteWithSelectedPointsRaisesTheSharedRequestAndShiftDeleteDoesNot)
{
    App& app = *app_;
    app.cloudList.current->points.resize(4);
    // Without this frame the mask would still have its old size, and writing entry 2 below could
    // fall outside it.
    frame();  // the mask takes the cloud's size
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        app.shared.pointSelectionMask[2] = 1;
        app.shared.selectedPointCount = 1;
    }
    // The request is a counter, so the test compares it with its value before the press;
    // requestsSeen holds the count already dealt with, and the two being equal means that no
    // request is left open.
    const std::uint64_t before = app.shared.reqDeleteSelectedPoints.load();
    press(GLFW_KEY_DELETE);
    EXPECT_EQ(app.shared.reqDeleteSelectedPoints.load(), before + 1);
    EXPECT_EQ(app.vr.requestsSeen.points, before + 1) << "carried out in the same frame";
    ImGui::GetIO().KeyShift = true;
    press(GLFW_KEY_DELETE);
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(app.shared.reqDeleteSelectedPoints.load(), before + 1) << "Shift+Delete takes a deletion back instead";
}

TEST_F(AppFrame, TheFramePublishesTheColouringSettingsAndTheClocks)
{
    App& app = *app_;
    app.vr.normalColouring.hue = 0.3f;
    app.vr.normalColouring.flatWhite = false;
    app.vr.heightRamp.high = 12.5;
    app.vr.measureColouring[1].ramp = 4;
    app.vr.surfaceGroups.smallestPatch = 250;
    app.shared.planeGridSpacing.store(0.5f);
    // Taken before the frame, because the worktime is compared as a difference: the 3 s frame may
    // add no more than 1 s to it.
    const double worktime = app.shared.projectWorktime.load();
    frame(3.0f);
    EXPECT_FLOAT_EQ(app.shared.spec2dNrmHue.load(), 0.3f);
    EXPECT_EQ(app.shared.spec2dNrmFlatWhite.load(), 0);
    EXPECT_DOUBLE_EQ(app.shared.spec2dHgtHi.load(), 12.5);
    EXPECT_EQ(app.shared.spec2dNcfRamp.load(), 4);
    EXPECT_FLOAT_EQ(app.shared.spec2dMsCxMinPts.load(), 250.0f);
    EXPECT_FLOAT_EQ(app.shared.gridSpacing.load(), 0.5f) << "the grid follows the plane grid";
    EXPECT_DOUBLE_EQ(app.shared.projectWorktime.load(), worktime + 1.0) << "a long frame counts one second";
    EXPECT_DOUBLE_EQ(app.shared.vrSessionTime.load(), 0.0) << "the VR clock runs only with the session";
}

// The cloud's layer is first locked, then also hidden, and the reason given changes with it. After
// that come the requests that remove section planes and work planes, carried out by a direct call
// without drawing a frame.
TEST_F(AppFrame, RefusedPointRequestsNameTheCauseAndPlaneDeletionDropsTheSlab)
{
    App& app = *app_;
    {
        std::lock_guard lock(app.shared.layersMutex);
        app.shared.layers.resize(2);
        app.shared.layers[1].locked = 1;
    }
    app.cloudList.clouds.resize(1);
    // The slot shares its octree with the current cloud, so that the selected slot and the current
    // cloud are one and the same.
    app.cloudList.clouds[0].octree = app.cloudList.current;
    app.cloudList.clouds[0].layer = 1;
    app.cloudList.selectedCloud = 0;
    app.shared.reqDeleteSelectedPoints.fetch_add(2);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.statusText(),
              "The selected cloud's layer is locked -- unlock the layer to edit it. Nothing deleted.");
    // The class is stored before the counter goes up: the counter is what announces the request,
    // so its value has to be in place by then. The plane index below follows the same order.
    app.shared.reqClass.store(6);
    app.shared.reqClassCounter.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.statusText(),
              "The selected cloud's layer is locked -- unlock the layer to edit it. No class assigned.");

    {
        std::lock_guard lock(app.shared.layersMutex);
        // The layer stays locked as well, so the message expected next shows that being hidden is
        // reported ahead of being locked.
        app.shared.layers[1].visible = 0;
    }
    app.shared.reqDeleteSelectedPoints.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.statusText(), "The selected cloud is hidden -- show it to edit it. Nothing deleted.");
    app.cloudList.selectedCloud = -1;
    EXPECT_FALSE(app.cloudList.selectedCloudUsable()) << "no cloud selected";

    {
        std::lock_guard lock(app.shared.sectionPlanesMutex);
        app.shared.sectionPlanes.resize(3);
    }
    app.shared.reqClearSectionPlanes.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_TRUE(app.shared.sectionPlanes.empty());

    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        app.shared.workPlanes.resize(2);
        // Plane 1 is the one marked as casting the slab, and the section refers to it. Once it is
        // deleted the section must be switched off and its plane index set back to 0, as index 1
        // no longer names a plane.
        app.shared.workPlanes[1].slabOn = 1;
    }
    app.shared.sectionRelPlane.store(1);
    app.shared.sectionEnabled.store(1);
    app.shared.reqDeletePlaneIndex.store(1);
    app.shared.reqDeletePlane.fetch_add(1);
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.sectionEnabled.load(), 0);
    EXPECT_EQ(app.shared.sectionRelPlane.load(), 0);
    EXPECT_EQ(app.shared.statusText(), "Section slab turned off -- the only work plane casting it was deleted");
}

// Layers are referred to by index, so a deletion has to renumber what points at them. With walls
// at 1 removed, index 1 becomes 0 and index 2 becomes 1, while 0 stays; this goes for clouds,
// surfaces and the current layer alike.
TEST_F(AppFrame, DeletingALayerMovesItsCloudsSurfacesAndTheCurrentLayer)
{
    App& app = *app_;
    {
        std::lock_guard lock(app.shared.layersMutex);
        app.shared.layers.resize(3);
        std::snprintf(app.shared.layers[1].name, sizeof app.shared.layers[1].name, "walls");
        std::snprintf(app.shared.layers[2].name, sizeof app.shared.layers[2].name, "roof");
    }
    app.shared.activeLayer.store(2);
    app.cloudList.clouds.resize(3);
    for (auto& slot : app.cloudList.clouds) slot.octree = app.cloudList.current;
    app.cloudList.clouds[0].layer = 1;
    app.cloudList.clouds[1].layer = 2;
    app.cloudList.clouds[2].layer = 0;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        app.shared.surfaces.resize(2);
        app.shared.surfaces[0].layer = 2;
        app.shared.surfaces[1].layer = 0;
    }
    // The clouds, the surfaces and the current layer are kept outside the console, so the App's
    // hooks are bound before the console is asked about layers or told to delete one.
    app.commands.bindCommandHooks();
    EXPECT_TRUE(app.document.console.layerHasCloud(2));
    EXPECT_FALSE(app.document.console.layerHasCloud(5));
    ASSERT_TRUE(app.document.console.deleteLayer("walls"));
    EXPECT_EQ(app.cloudList.clouds[0].layer, 0) << "its clouds go to layer 0";
    EXPECT_EQ(app.cloudList.clouds[1].layer, 1) << "later layers move down by one";
    EXPECT_EQ(app.shared.activeLayer.load(), 1);
    EXPECT_EQ(app.shared.surfaces[0].layer, 1) << "a surface keeps its layer under the new index";
    EXPECT_EQ(app.shared.surfaces[1].layer, 0);
    EXPECT_FALSE(app.document.console.deleteLayer("walls")) << "gone already";
    // Roof is at index 1 by now and is the current layer, and it can still be deleted. What is
    // refused is removing the one layer that then remains.
    EXPECT_TRUE(app.document.console.deleteLayer("roof"));
    EXPECT_FALSE(app.document.console.deleteLayer(app.shared.layers[0].name)) << "the last layer stays";
}

// Walls is the one layer purged, although it is locked; layer 0 is empty too but stays. Roof moves
// from 2 to 1 and attic from 3 to 2. Undo must put walls back in its old place with its lock, and
// move the indices up again, or clouds would end up on the wrong layer.
TEST_F(AppFrame, UndoingAPurgeBringsItsLayersBackAndTheCloudsFollowTheirLayers)
{
    App& app = *app_;
    {
        std::lock_guard lock(app.shared.layersMutex);
        app.shared.layers.resize(4);
        std::snprintf(app.shared.layers[1].name, sizeof app.shared.layers[1].name, "walls");
        std::snprintf(app.shared.layers[2].name, sizeof app.shared.layers[2].name, "roof");
        std::snprintf(app.shared.layers[3].name, sizeof app.shared.layers[3].name, "attic");
        app.shared.layers[1].locked = 1;
    }
    app.shared.activeLayer.store(3);
    app.cloudList.clouds.resize(2);
    app.cloudList.clouds[0].octree = app.cloudList.current;
    app.cloudList.clouds[0].layer = 2;  // roof: kept for its cloud
    app.cloudList.clouds[1].layer = 3;  // a slot without a cloud on the current layer
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        app.shared.surfaces.resize(1);
        app.shared.surfaces[0].layer = 3;
    }
    app.commands.bindCommandHooks();
    app.commands.runCommand("PURGE");
    EXPECT_EQ(app.document.console.history.back(), "Purged: 0 unused definition(s), 1 empty layer(s) (walls)");
    // The slot without a cloud, the current layer and the surface all started on attic, so one
    // expected index serves the three of them. The trace names the stage in a failure, since the
    // same checks run three times.
    auto expectIndices = [&](int roof, int attic, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(app.cloudList.clouds[0].layer, roof);
        EXPECT_EQ(app.cloudList.clouds[1].layer, attic);
        EXPECT_EQ(app.shared.activeLayer.load(), attic);
        EXPECT_EQ(app.shared.surfaces[0].layer, attic);
    };
    expectIndices(1, 2, "purged");
    ASSERT_TRUE(app.commands.undoRedo(true));
    {
        std::lock_guard lock(app.shared.layersMutex);
        ASSERT_EQ(app.shared.layers.size(), 4u);
        EXPECT_STREQ(app.shared.layers[1].name, "walls");
        EXPECT_EQ(app.shared.layers[1].locked, 1);
    }
    expectIndices(2, 3, "undone");
    ASSERT_TRUE(app.commands.undoRedo(false));
    expectIndices(1, 2, "redone");
}

// Walks one list of four clouds through the steps that follow a finished queue, then through the
// checks on the selected cloud. The parts build on each other: the selection made from the queue
// is the cloud that is later locked and hidden.
TEST_F(AppFrame, AfterTheQueueTheReportsCountShownCloudsAndALockedLayerClearsThePointSelection)
{
    App& app = *app_;
    {
        std::lock_guard lock(app.shared.layersMutex);
        app.shared.layers.resize(2);
        app.shared.layers[1].visible = 0;
    }
    app.cloudList.clouds.resize(4);
    for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i) {
        app.cloudList.clouds[i].octree = std::make_shared<LoadedOctree>();
        // Ids run from 1 to 4 while slots run from 0 to 3: selectedCloud holds a slot, the
        // multi-selection holds ids. So c3 is slot 3 but id 4.
        app.cloudList.clouds[i].id = i + 1;
        app.cloudList.clouds[i].sourcePath = "c" + std::to_string(i) + ".las";
        app.cloudList.clouds[i].name = "c" + std::to_string(i);
    }
    app.cloudList.clouds[1].style.visible = false;
    // c0 and c3 are shown, c1 has its own eye shut and c2 is hidden by its layer, which gives the
    // 2 shown, 2 hidden and 1 by layer of the message.
    app.cloudList.clouds[2].layer = 1;  // eye open, layer shut
    app.cloudList.announceShownPending = true;
    app.cloudList.queuedOpens = {"more.las"};
    app.cloudList.afterQueueSteps();
    EXPECT_TRUE(app.cloudList.announceShownPending) << "waits for the queue";
    app.cloudList.queuedOpens.clear();
    app.cloudList.afterQueueSteps();
    EXPECT_EQ(app.shared.statusText(),
              "Opened 4 clouds -- 2 shown, 2 hidden (1 by their layer's eye). The shut eyes in Layers are the "
              "hidden ones; Show all at the top of Layers brings every one back.");

    app.cloudList.layoutAnnouncePending = true;
    app.cloudList.laidOutCount = 1;
    app.cloudList.laidOutByScanTime = true;
    app.cloudList.afterQueueSteps();
    EXPECT_EQ(app.shared.statusText(),
              "1 cloud laid out in rows in the order they were scanned for registration, each turned to its smallest "
              "footprint -- press F over the 3D view to frame them; Global register (Registration > Register > "
              "Batch) puts them together.");

    // The cloud to select is named by its source path, because its slot is not known until it has
    // been opened. The name is cleared once used, so a later queue does not select it again.
    app.cloudList.selectAfterQueue = "c3.las";
    app.cloudList.afterQueueSteps();
    EXPECT_EQ(app.cloudList.selectedCloud, 3);
    EXPECT_TRUE(app.cloudList.selectAfterQueue.empty());

    // Id 2 is hidden by its own eye and id 3 by its layer, so both drop out; 99 belongs to no open
    // cloud and is left alone.
    app.cloudList.multiSelectedClouds = {1, 2, 3, 4, 99};
    app.cloudList.pruneMultiSelection();
    EXPECT_EQ(app.cloudList.multiSelectedClouds, (std::set<std::uint64_t>{1, 4, 99}))
        << "hidden clouds leave the multi-selection; ids of clouds not open stay";

    {
        std::lock_guard lock(app.shared.layersMutex);
        app.shared.layers[1].visible = 1;
        app.shared.layers[1].locked = 1;
    }
    // The selected cloud moves to the layer that is now visible but locked. Its mask is zeroed
    // with its three entries kept, and the count goes to 0 together with it.
    app.cloudList.clouds[3].layer = 1;
    app.shared.pointSelectionMask = {1, 0, 1};
    app.shared.selectedPointCount = 2;
    app.cloudList.selectedCloudEditState();
    EXPECT_TRUE(app.cloudList.selectedLockedLast);
    EXPECT_EQ(app.shared.selectedPointCount, 0);
    EXPECT_EQ(app.shared.pointSelectionMask, (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(app.shared.statusText(), "'c3' is on a locked layer: its point selection is cleared and its points "
                                       "cannot be cropped or selected until the layer is unlocked.");
    // The status is blanked so that a repeated report would show up: the call below must leave it
    // empty.
    app.shared.setStatus("");
    app.cloudList.selectedCloudEditState();
    EXPECT_EQ(app.shared.statusText(), "") << "nothing selected any more: no second report";

    {
        std::lock_guard lock(app.shared.layersMutex);
        // Hidden and locked at once, the cloud is reported as hidden. selectedUsableLast keeps
        // that state, so the next call finds no change and stays silent.
        app.shared.layers[1].visible = 0;
    }
    app.cloudList.selectedCloudEditState();
    EXPECT_EQ(app.shared.statusText(), "'c3' is hidden, so it is not selected -- a hidden cloud cannot be cropped or "
                                       "have points selected. Show it (or click a visible cloud) to work on it.");
    EXPECT_FALSE(app.cloudList.selectedUsableLast);
    app.shared.setStatus("");
    app.cloudList.selectedCloudEditState();
    EXPECT_EQ(app.shared.statusText(), "") << "reported once while it stays hidden";
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// The hovered cloud is slot 0 and the control cloud slot 1, and the multi-selection names both
// again plus slot 2. Slot 2 has its minimum above its maximum in x (5 and 4), so two boxes are
// left.
TEST_F(AppFrame, CloudBoxesForTheHoveredControlAndMultiSelectedClouds)
{
    App& app = *app_;
    app.cloudList.clouds.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        auto c = std::make_shared<LoadedOctree>();
        for (int k = 0; k < 3; ++k) {
            c->boundsMin[k] = float(i);
            c->boundsMax[k] = float(i) + 1.0f;
        }
        app.cloudList.clouds[i].octree = c;
        app.cloudList.clouds[i].id = 100 + i;
    }
    app.cloudList.clouds[2].octree->boundsMin[0] = 5.0f;  // bounds never set: no box
    app.cloudList.clouds[2].octree->boundsMax[0] = 4.0f;
    app.cloudList.selectedCloud = 1;
    app.cloudList.controlCloud = 1;
    app.cloudList.layersHoverCloud = 0;
    app.cloudList.multiSelectedClouds = {100, 101, 102};
    // The live transform is tied to the cloud by its octree. Slot 1 spans 1 to 2 on each axis, so
    // a shift of 10 in x puts corner 0 at x = 11 and leaves the top at z = 2.
    app.view.liveTransforms.push_back({app.cloudList.clouds[1].octree, glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0))});

    app.shared.specShowCloudBox.store(1);
    app.cloudList.queueCloudBoxes();
    ASSERT_EQ(app.view.wireBoxes.size(), 2u) << "hovered, then control; the multi-selection adds none twice";
    EXPECT_EQ(app.view.wireBoxes[0].r, 245) << "the hovered cloud's box is lit";
    EXPECT_EQ(app.view.wireBoxes[1].g, 190) << "the selected cloud's colour";
    EXPECT_FLOAT_EQ(app.view.wireBoxes[1].corners[0].x, 11.0f) << "moved by its live transform";
    EXPECT_FLOAT_EQ(app.view.wireBoxes[1].corners[7].z, 2.0f);
    // Corners go round the bottom, then the top: each edge of the drawn box runs along one axis.
    const auto& corners = app.view.wireBoxes[1].corners;
    // The modulo closes the ring from corner 3 back to 0, and corner k + 4 stands right above
    // corner k. With corners numbered by the bits of x and y instead, the step from 1 to 2 would
    // change both axes and count 2.
    for (int k = 0; k < 4; ++k) {
        const glm::vec3 along = corners[std::size_t((k + 1) % 4)] - corners[std::size_t(k)];
        EXPECT_EQ(int(along.x != 0) + int(along.y != 0) + int(along.z != 0), 1) << "bottom edge " << k;
        const glm::vec3 up = corners[std::size_t(k + 4)] - corners[std::size_t(k)];
        EXPECT_TRUE(up.x == 0 && up.y == 0 && up.z == 1.0f) << "vertical edge " << k;
    }

    // The list is built anew by each call and not added to: two boxes become one with the boxes
    // switched off, and none once nothing is hovered.
    app.shared.specShowCloudBox.store(0);
    app.cloudList.queueCloudBoxes();
    ASSERT_EQ(app.view.wireBoxes.size(), 1u) << "with the boxes off only the hovered cloud's";
    app.cloudList.layersHoverCloud = -1;
    app.cloudList.queueCloudBoxes();
    EXPECT_TRUE(app.view.wireBoxes.empty());
}

}  // namespace
}  // namespace zelt
