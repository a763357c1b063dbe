// The selection settings as the 3D view's tools take them from the shared state: "Sticky selections" and the
// point Shape mode, over the held keys and the drafting pick-adds setting, for the point tools and the drawing.
#include <gtest/gtest.h>
#include "app/document/document.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include "app/app_fixture.h"

namespace zelt {
namespace {

using SelectionSettings = test::AppFixture;

TEST_F(SelectionSettings, StickyAndTheShapeModeReachTheCombineModeOfThePointToolsAndTheDrawing)
{
    struct Row {
        bool sticky;
        int shapeMode;  // as the shared copy holds it (a damaged project may hold anything)
        bool pickAdd, shift, ctrl;
        int points, drawing;
    };
    const Row rows[] = {
        {false, 0, false, false, false, 0, 0}, {true, 0, false, false, false, 1, 1},
        // The Shape mode is more specific than sticky and still wins where it is set.
        {true, 2, false, false, false, 2, 1},  {false, 3, false, false, false, 3, 0},
        {true, 3, false, false, false, 3, 1},  {false, 2, false, true, false, 1, 1},
        {true, 1, false, false, true, 2, 2},   {false, 3, false, false, true, 2, 2},
        {false, 3, true, false, false, 1, 1},  {true, 0, true, true, false, 2, 2},
        {false, 9, false, false, false, 3, 0}, {true, -4, false, false, false, 1, 1},
    };
    for (const Row& r : rows) {
        app->shared.spec2dStickySel.store(r.sticky ? 1 : 0);
        app->shared.spec2dPselCombine.store(r.shapeMode);
        app->document.console.pickAdd = r.pickAdd;
        app->viewTools.takeSharedSelectionSettings();
        const std::string row = std::to_string(r.sticky) + " " + std::to_string(r.shapeMode) + " " +
                                std::to_string(r.pickAdd) + std::to_string(r.shift) + std::to_string(r.ctrl);
        EXPECT_EQ(app->viewObjects.pointCombineMode(r.shift, r.ctrl), r.points) << row;
        EXPECT_EQ(app->viewObjects.combineMode(r.shift, r.ctrl, 0), r.drawing) << row;
        // The badge of an armed box goes by the same mode.
        ShapeToolState box = app->viewTools.shapes;
        box.selectShape = kShapeBox;
        box.selectTarget = kTargetPoints;
        EXPECT_EQ(shapeBadgeMode(box, r.shift, r.ctrl, r.pickAdd), r.points) << row;
        box.selectTarget = kTargetDrawing;
        EXPECT_EQ(shapeBadgeMode(box, r.shift, r.ctrl, r.pickAdd), r.drawing) << row;
    }
}

}  // namespace
}  // namespace zelt
