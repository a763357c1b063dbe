// The hooks through which the work parts call up to the chrome and the views: bound by the part that answers as
// soon as the App is made (no window, no start-up), each reaching that part's own service.
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/common/chrome_services.h"
#include "app/common/panel_service.h"
#include "app/common/shape_tools.h"
#include "app/drafting/command_host.h"
#include "app/links/phone_link.h"
#include "app/panels/desk_panels.h"
#include "app/panels/drawing_panels.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/panels/tool_windows.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/view/windows.h"
#include "app/panels/view3d_panel.h"
#include "app/shell/frame_loop.h"
#include "app/vr/bridge.h"
#include "ui/file_dialog_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelt {
namespace {

using UpwardHooks = test::AppFixture;

// What a slot hands out, or null while it is unbound (a call through it would end the test).
template <class Service>
const void* boundTo(const ServiceSlot<Service>& slot)
{
    return slot.bound() ? static_cast<const void*>(&slot.get()) : nullptr;
}

TEST_F(UpwardHooks, AreBoundWhenTheAppIsMadeAndReachTheAnsweringPart)
{
    std::string picked = "untouched";
    app->panelService->pickFile(ui::openAnyRequest(), [&](const std::string& path) { picked = path; });
    ASSERT_TRUE(app->panelHost.fileDialog.isOpen()) << "the panel host's own dialog";
    app->panelHost.fileDialog.cancel();
    EXPECT_EQ(picked, "") << "a cancelled pick hands the caller an empty text";

    app->panelService->setPanelShown("Autosave", true);
    EXPECT_TRUE(app->panelHost.panelShown("Autosave"));
    app->panelService->setPanelShown("Autosave", false);
    EXPECT_FALSE(app->panelService->panelShown("Autosave"));
    app->panelService->focusPanel("Autosave");  // a request the dock takes at its next frame
}

// The views wing's services: each slot is bound by its part as the App is made (no window, no start-up), and
// let go of when that part goes, so a late call is named rather than a call into a part that is gone.
TEST_F(UpwardHooks, TheViewsWingServicesAreBoundByTheirPartUntilItGoes)
{
    const struct {
        const char* name;
        const void* boundTo;
        const void* part;
    } slots[] = {
        {"VR session", boundTo(app->vrSession), static_cast<VrSessionService*>(&app->vr)},
        {"command host", boundTo(app->commandService), static_cast<CommandService*>(&app->commands)},
        {"view windows", boundTo(app->viewCloudService), static_cast<ViewCloudService*>(&app->viewWindows)},
        {"object tools", boundTo(app->objectToolService), static_cast<ObjectToolService*>(&app->viewObjects)},
        {"view tools", boundTo(app->viewToolService), static_cast<ViewToolService*>(&app->viewTools)},
        {"transform tool", boundTo(app->transformToolService),
         static_cast<TransformToolService*>(&app->viewTransform)},
    };
    const std::vector<std::string> unbound = app->services.unbound();
    for (const auto& slot : slots) {
        EXPECT_EQ(std::count(unbound.begin(), unbound.end(), slot.name), 0) << slot.name;
        EXPECT_EQ(slot.boundTo, slot.part) << slot.name;
    }

    app->viewTransformPtr_.reset();
    EXPECT_FALSE(app->transformToolService.bound()) << "the transform tool let go of its slot as it went";
}

// The views wing's services: each hands on the answering part's own state, or changes it as the part's own call
// does.
TEST_F(UpwardHooks, OfTheViewsWingReachTheStateOfTheirPart)
{
    EXPECT_FALSE(app->vrSession->sessionRunning());
    app->vr.vrRunning = true;
    EXPECT_TRUE(app->vrSession->sessionRunning());
    app->vr.vrRunning = false;
    EXPECT_EQ(app->commandService->commandView(), app->commands.commandView());

    EXPECT_EQ(&app->vrSession->pointColouring(), static_cast<PointColouring*>(&app->vr));
    EXPECT_EQ(&app->objectToolService->faceSelection(), &app->viewObjects.selectedFaces);
    EXPECT_EQ(&app->viewToolService->brushRadius(), &app->viewTools.shapes.brushRadius);
    EXPECT_EQ(&app->viewToolService->smoothEditSwitch(), &app->viewTools.smoothEdit);
    EXPECT_EQ(app->commandService->liveCadLink(), app->commands.cadLink.get());
    app->viewTools.sculptRadius = 2.5f;
    EXPECT_EQ(app->viewToolService->sculptBrushRadius(), 2.5f);
    EXPECT_EQ(app->viewToolService->workAxis(2), glm::dvec3(0, 0, 1)) << "no live work plane: the world's axes";

    app->viewObjects.pivotPickCounter = 7;
    app->viewObjects.lastPivotPick = glm::vec3(1, 2, 3);
    glm::vec3 pick(0.0f);
    EXPECT_EQ(app->objectToolService->pivotPick(pick), 7u);
    EXPECT_EQ(pick, glm::vec3(1, 2, 3));

    app->viewTools.draw.state.drawModeOn = true;
    EXPECT_TRUE(app->viewToolService->drawModeOn());
    app->viewToolService->drawModeOff();
    EXPECT_FALSE(app->viewTools.draw.state.drawModeOn);
    app->viewToolService->toggleDrawMode();
    EXPECT_TRUE(app->viewTools.draw.state.drawModeOn);
    app->viewToolService->rightClickTaken();
    EXPECT_TRUE(app->viewTools.gizmoTookRightClick);
    app->viewTools.dragFromView[0] = true;
    app->viewToolService->leftClickTaken();
    EXPECT_FALSE(app->viewTools.dragFromView[0]);

    app->viewTools.shapes.selectShape = kShapeBox;
    app->viewTools.shapes.selectTarget = kTargetCrop;
    EXPECT_TRUE(app->viewToolService->shapeToolArmed());
    EXPECT_TRUE(app->viewToolService->shapeToolArmedFor(kShapeBox, kTargetCrop));
    EXPECT_FALSE(app->viewToolService->shapeToolArmedFor(kShapeBox, kTargetPoints));
    EXPECT_FALSE(app->viewToolService->shapeToolArmedFor(kShapePolygon, kTargetCrop));

    EXPECT_FALSE(app->transformToolService->busy() || app->transformToolService->grabMoveRunning());
    MoveSession& move = app->viewTransform.move;
    move.active = true;
    move.centre = glm::dvec3(1, 0, 0);
    move.offset = glm::dvec3(0, 2, 0);
    EXPECT_TRUE(app->transformToolService->busy() && app->transformToolService->grabMoveRunning());
    EXPECT_EQ(app->transformToolService->moveCentre(), glm::dvec3(1, 2, 0));
    move.active = false;
    const std::uint64_t operation = app->transformToolService->takeOperationNumber();
    EXPECT_EQ(app->transformToolService->takeOperationNumber(), operation + 1);
}

// The chrome's services: each slot is bound by its part as the App is made, to that part itself.
TEST_F(UpwardHooks, TheChromeServicesAreBoundWhenTheAppIsMadeAndReachTheirPart)
{
    const struct {
        const char* name;
        const void* boundTo;
        const void* part;
    } slots[] = {
        {"panel host", boundTo(app->panelService), static_cast<PanelService*>(&app->panelHost)},
        {"tool windows", boundTo(app->toolWindowService), static_cast<ToolWindowService*>(&app->toolWindows)},
        {"panels overlay", boundTo(app->overlayService), static_cast<OverlayService*>(&app->overlay)},
        {"drawing panels", boundTo(app->drawingPanelService), static_cast<DrawingPanelService*>(&app->drawingPanels)},
        {"View 3D panel", boundTo(app->view3dPanelService), static_cast<View3dPanelService*>(&app->view3d)},
        {"Layers panel", boundTo(app->layersPanelService), static_cast<LayersPanelService*>(&app->deskPanels)},
        {"phone link", boundTo(app->phoneViewService), static_cast<PhoneViewService*>(&app->phone)},
        {"frame clock", boundTo(app->frameClock), static_cast<FrameClock*>(&app->frame)},
    };
    const std::vector<std::string> unbound = app->services.unbound();
    for (const auto& slot : slots) {
        EXPECT_EQ(std::count(unbound.begin(), unbound.end(), slot.name), 0) << slot.name;
        EXPECT_EQ(slot.boundTo, slot.part) << slot.name;
    }

    PanelService& panels = *app->panelService;
    bool drawn = false;
    panels.setPanelContents("Autosave", [&drawn] { drawn = true; });
    app->panelHost.panelContents.at("Autosave")();
    EXPECT_TRUE(drawn) << "registered under its window name with the panel host";

    panels.applyLayoutText("[Window][Layers]\n");
    EXPECT_EQ(app->panelHost.pendingLayoutIni, "[Window][Layers]\n");
    EXPECT_EQ(app->panelHost.layoutCountdown, 2) << "applied two frames later, as a layout the user picks";

    panels.centralPanel("Spectator 3D");
    EXPECT_EQ(app->panelHost.dock.centralPanel, "Spectator 3D");

    EXPECT_FALSE(panels.fileDialogOpen());
    panels.pickFile(ui::openAnyRequest(), [](const std::string&) {});
    EXPECT_TRUE(panels.fileDialogOpen());
    app->panelHost.fileDialog.cancel();

    app->view3d.normalSearchRadius = 0.25f;
    EXPECT_EQ(app->view3dPanelService->normalRadius(), 0.25f);
    app->view3dPanelService->showPointsMessage("Normals computed for a");
    EXPECT_EQ(app->view3d.pointsMessage, "Normals computed for a");

    app->drawingPanels.workbench.objectGizmo = true;
    EXPECT_TRUE(app->drawingPanelService->objectGizmoOn());
    app->frame.loop.frameCount = 12;
    EXPECT_EQ(app->frameClock->frameCount(), 12u);
}

}  // namespace
}  // namespace zelt
