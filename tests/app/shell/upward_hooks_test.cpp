// The hooks through which the work parts call up to the chrome and the views: bound by the part that answers as
// soon as the App is made (no window, no start-up), each reaching that part's own service.
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/common/chrome_services.h"
#include "app/common/panel_service.h"
#include "app/common/project_service.h"
#include "app/common/shape_tools.h"
#include "app/common/work_services.h"
#include "app/drafting/command_host.h"
#include "app/links/phone_link.h"
#include "app/objects/edits.h"
#include "app/objects/modifiers.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "app/panels/floating/tool_windows.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/view/windows.h"
#include "app/panels/docked/view3d_panel.h"
#include "app/project/flow.h"
#include "app/shell/frame_loop.h"
#include "app/surfaces/view_surfaces.h"
#include "app/vr/bridge.h"
#include "cloud/octree/octree_source.h"
#include "project/project_document.h"
#include "ui/file_dialog_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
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

// A slot as the tests below check it: its name, what it hands out and the part that answers for it.
struct SlotRow {
    const char* name;
    const void* boundTo;
    const void* part;
};
template <class Service, class Part>
SlotRow slotRow(const ServiceSlot<Service>& slot, Part& part)
{
    return {slot.name(), boundTo(slot), static_cast<Service*>(&part)};
}

// No start-up failure would name any of these slots, and each hands out the part that answers for it.
void expectEachBoundToItsPart(const App& app, std::initializer_list<SlotRow> slots)
{
    const std::vector<std::string> unbound = app.services.unbound();
    for (const SlotRow& slot : slots) {
        EXPECT_EQ(std::count(unbound.begin(), unbound.end(), slot.name), 0) << slot.name;
        EXPECT_EQ(slot.boundTo, slot.part) << slot.name;
    }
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
    expectEachBoundToItsPart(*app, {
        slotRow(app->vrSession, app->vr),
        slotRow(app->commandService, app->commands),
        slotRow(app->viewCloudService, app->viewWindows),
        slotRow(app->objectToolService, app->viewObjects),
        slotRow(app->viewToolService, app->viewTools),
        slotRow(app->transformToolService, app->viewTransform),
    });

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
    expectEachBoundToItsPart(*app, {
        slotRow(app->panelService, app->panelHost),
        slotRow(app->toolWindowService, app->toolWindows),
        slotRow(app->overlayService, app->overlay),
        slotRow(app->drawingPanelService, app->drawingPanels),
        slotRow(app->view3dPanelService, app->view3d),
        slotRow(app->layersPanelService, app->deskPanels),
        slotRow(app->phoneViewService, app->phone),
        slotRow(app->frameClock, app->frame),
    });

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
    EXPECT_TRUE(app->frameClock->windowSettling()) << "the first UI frame is still to come";
    app->frame.loop.firstUiFrame = false;
    EXPECT_FALSE(app->frameClock->windowSettling()) << "an App without a window has none to show";
}

// The work parts' services: each slot is bound by the part that answers as the App is made, so the cloud list
// and the parts below reach the object edits, the modifier stacks and the surface work through them.
TEST_F(UpwardHooks, TheWorkPartsServicesAreBoundByTheirPart)
{
    expectEachBoundToItsPart(*app, {
        slotRow(app->objectSelection, app->objectEdits),
        slotRow(app->modifierNotes, app->modifiers),
        slotRow(app->surfaceWork, app->viewSurfaces),
    });
    app->viewSurfaces.preview.running = true;
    EXPECT_TRUE(app->surfaceWork->busy()) << "a preview worker reads the points";
    app->viewSurfaces.preview.running = false;
}

// The project answers the work parts below it: its slot is the project flow's from the App's making, and what it
// hands on is the flow's own state.
TEST_F(UpwardHooks, TheProjectServiceIsTheProjectFlowAndReachesItsState)
{
    expectEachBoundToItsPart(*app, {slotRow(app->projectService, app->project)});
    ProjectService& project = *app->projectService;
    app->project.projectPath = "/site/survey.zelta";
    app->project.projectName = "survey";
    std::snprintf(app->project.projectInfo.jobNumber, sizeof app->project.projectInfo.jobNumber, "J-7");
    EXPECT_EQ(&project.filePath(), &app->project.projectPath);
    EXPECT_EQ(&project.name(), &app->project.projectName);
    EXPECT_EQ(project.documentInfo().job, "J-7");
    app->project.projectOpening = true;
    app->project.quitRequested = true;
    EXPECT_TRUE(project.opening());
    EXPECT_TRUE(project.quitPending());
    project.setMessage("Merged.");
    EXPECT_EQ(app->project.projectMessage, "Merged.");
    project.saveNewCloudWhenIdle();
    EXPECT_TRUE(app->project.newCloudSavePending);
    EXPECT_FALSE(project.holdsCloudSource("/site/copy.las"));
    project.holdCloudSource("/site/copy.las", OctreeSource::forFolder("/site/a.octree"));
    EXPECT_TRUE(project.holdsCloudSource("/site/copy.las"));
    EXPECT_EQ(project.cloudSourceFor("/site/copy.las"), app->project.cloudSources.at("/site/copy.las"));
}

}  // namespace
}  // namespace zelt
