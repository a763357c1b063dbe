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

}  // namespace
}  // namespace zelt
