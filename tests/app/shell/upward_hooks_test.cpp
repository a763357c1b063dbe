// The hooks through which the work parts call up to the chrome and the views: bound by the part that answers as
// soon as the App is made (no window, no start-up), each reaching that part's own service.
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/common/shape_tools.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "app/view/tools/transform_tool.h"
#include "app/panels/view3d_panel.h"
#include "app/vr/bridge.h"
#include "ui/file_dialog_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

using UpwardHooks = test::AppFixture;

TEST_F(UpwardHooks, AreBoundWhenTheAppIsMadeAndReachTheAnsweringPart)
{
    ASSERT_TRUE(app->onPickFile && app->onPanelShown && app->onSetPanelShown && app->onFocusPanel &&
                app->onVrRunning && app->onCommandView);

    std::string picked = "untouched";
    app->onPickFile(ui::openAnyRequest(), [&](const std::string& path) { picked = path; });
    ASSERT_TRUE(app->panelHost.fileDialog.isOpen()) << "the panel host's own dialog";
    app->panelHost.fileDialog.cancel();
    EXPECT_EQ(picked, "") << "a cancelled pick hands the caller an empty text";

    app->onSetPanelShown("Autosave", true);
    EXPECT_TRUE(app->panelHost.panelShown("Autosave"));
    app->onSetPanelShown("Autosave", false);
    EXPECT_FALSE(app->onPanelShown("Autosave"));
    app->onFocusPanel("Autosave");  // a request the dock takes at its next frame

    EXPECT_FALSE(app->onVrRunning());
    app->vr.vrRunning = true;
    EXPECT_TRUE(app->onVrRunning());
    app->vr.vrRunning = false;

    EXPECT_EQ(app->onCommandView(), app->commands.commandView());
}

// The views wing's hooks: each hands on the answering part's own state, or changes it as the part's own call does.
TEST_F(UpwardHooks, OfTheViewsWingReachTheStateOfTheirPart)
{
    EXPECT_EQ(&app->onPointColouring(), static_cast<PointColouring*>(&app->vr));
    EXPECT_EQ(&app->onSelectedFaces(), &app->viewObjects.selectedFaces);
    EXPECT_EQ(&app->onBrushRadius(), &app->viewTools.shapes.brushRadius);
    EXPECT_EQ(&app->onSmoothEdit(), &app->viewTools.smoothEdit);
    EXPECT_EQ(app->onCadLink(), app->commands.cadLink.get());
    app->viewTools.sculptRadius = 2.5f;
    EXPECT_EQ(app->onSculptRadius(), 2.5f);
    EXPECT_EQ(app->onWorkAxis(2), glm::dvec3(0, 0, 1)) << "no live work plane: the world's axes";

    app->viewObjects.pivotPickCounter = 7;
    app->viewObjects.lastPivotPick = glm::vec3(1, 2, 3);
    glm::vec3 pick(0.0f);
    EXPECT_EQ(app->onPivotPick(pick), 7u);
    EXPECT_EQ(pick, glm::vec3(1, 2, 3));

    app->viewTools.draw.state.drawModeOn = true;
    EXPECT_TRUE(app->onDrawModeOn());
    app->onDrawModeOff();
    EXPECT_FALSE(app->viewTools.draw.state.drawModeOn);
    app->onToggleDrawMode();
    EXPECT_TRUE(app->viewTools.draw.state.drawModeOn);
    app->onRightClickTaken();
    EXPECT_TRUE(app->viewTools.gizmoTookRightClick);
    app->viewTools.dragFromView[0] = true;
    app->onLeftClickTaken();
    EXPECT_FALSE(app->viewTools.dragFromView[0]);

    app->viewTools.shapes.selectShape = kShapeBox;
    app->viewTools.shapes.selectTarget = kTargetCrop;
    EXPECT_TRUE(app->onShapeToolArmed());
    EXPECT_TRUE(app->onShapeToolArmedFor(kShapeBox, kTargetCrop));
    EXPECT_FALSE(app->onShapeToolArmedFor(kShapeBox, kTargetPoints));
    EXPECT_FALSE(app->onShapeToolArmedFor(kShapePolygon, kTargetCrop));

    EXPECT_FALSE(app->onTransformBusy() || app->onGrabMoveRunning());
    MoveSession& move = app->viewTransform.move;
    move.active = true;
    move.centre = glm::dvec3(1, 0, 0);
    move.offset = glm::dvec3(0, 2, 0);
    EXPECT_TRUE(app->onTransformBusy() && app->onGrabMoveRunning());
    EXPECT_EQ(app->onMoveCentre(), glm::dvec3(1, 2, 0));
    move.active = false;
    const std::uint64_t operation = app->onTakeOperationNumber();
    EXPECT_EQ(app->onTakeOperationNumber(), operation + 1);
}

TEST_F(UpwardHooks, TheChromeServicesAreBoundWhenTheAppIsMadeAndReachTheirPart)
{
    const struct {
        const char* name;
        bool bound;
    } hooks[] = {
        {"onPanelContents", bool(app->onPanelContents)},
        {"onFileDialogOpen", bool(app->onFileDialogOpen)},
        {"onPickedFileType", bool(app->onPickedFileType)},
        {"onSaveChangedScales", bool(app->onSaveChangedScales)},
        {"onPanelFlagsText", bool(app->onPanelFlagsText)},
        {"onApplyPanelFlags", bool(app->onApplyPanelFlags)},
        {"onApplyLayoutText", bool(app->onApplyLayoutText)},
        {"onTaskBarShown", bool(app->onTaskBarShown)},
        {"onCentralPanel", bool(app->onCentralPanel)},
        {"onMainViewBars", bool(app->onMainViewBars)},
        {"onChromeSettling", bool(app->onChromeSettling)},
        {"onLayerTableRebuilt", bool(app->onLayerTableRebuilt)},
        {"onFrameCount", bool(app->onFrameCount)},
        {"onLoadingNow", bool(app->onLoadingNow)},
        {"onLastIdleWait", bool(app->onLastIdleWait)},
        {"onPointerPlaced", bool(app->onPointerPlaced)},
        {"onViewCommandKeys", bool(app->onViewCommandKeys)},
        {"onDrawViewStatistics", bool(app->onDrawViewStatistics)},
        {"onOverlayRightMargin", bool(app->onOverlayRightMargin)},
        {"onObjectGizmoOn", bool(app->onObjectGizmoOn)},
        {"onSaveObjectToLibrary", bool(app->onSaveObjectToLibrary)},
        {"onInsertObjectFromLibrary", bool(app->onInsertObjectFromLibrary)},
        {"onGrowSelection", bool(app->onGrowSelection)},
        {"onNormalSearchRadius", bool(app->onNormalSearchRadius)},
        {"onPointsMessage", bool(app->onPointsMessage)},
        {"onPhoneOverView", bool(app->onPhoneOverView)},
    };
    for (const auto& hook : hooks) EXPECT_TRUE(hook.bound) << hook.name;

    bool drawn = false;
    app->onPanelContents("Autosave", [&drawn] { drawn = true; });
    app->panelHost.panelContents.at("Autosave")();
    EXPECT_TRUE(drawn) << "registered under its window name with the panel host";

    app->onApplyLayoutText("[Window][Layers]\n");
    EXPECT_EQ(app->panelHost.pendingLayoutIni, "[Window][Layers]\n");
    EXPECT_EQ(app->panelHost.layoutCountdown, 2) << "applied two frames later, as a layout the user picks";

    app->onCentralPanel("Spectator 3D");
    EXPECT_EQ(app->panelHost.dock.centralPanel, "Spectator 3D");

    EXPECT_FALSE(app->onFileDialogOpen());
    app->onPickFile(ui::openAnyRequest(), [](const std::string&) {});
    EXPECT_TRUE(app->onFileDialogOpen());
    app->panelHost.fileDialog.cancel();

    app->view3d.normalSearchRadius = 0.25f;
    EXPECT_EQ(app->onNormalSearchRadius(), 0.25f);
    app->onPointsMessage("Normals computed for a");
    EXPECT_EQ(app->view3d.pointsMessage, "Normals computed for a");
}

}  // namespace
}  // namespace zelt
