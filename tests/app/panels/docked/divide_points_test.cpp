// Draw / Edit's Divide in an App without a window: the selected line gets numbered standalone Points at its
// divisions on the active layer, all in one undo step, and the step's state from before holds no Point of them.
#include <cstring>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/drawing_panels.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace zelt {
namespace {

using DivideAlong = test::AppFixture;

TEST_F(DivideAlong, IntoFourPlacesThreeNamedPointsOnTheActiveLayerInOneUndoStep)
{
    {
        Layer zero, marks;
        std::strcpy(zero.name, "0");
        std::strcpy(marks.name, "Marks");
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers = {zero, marks};
        app->shared.activeLayer.store(1);
    }
    std::uint32_t line = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        return (line = d.addLine(d.createPoint({0, 0, 0}, "0"), d.createPoint({4, 0, 0}, "0"), "0")) != 0;
    });
    {
        std::lock_guard editLock(app->shared.editMutex);
        std::lock_guard stateLock(app->shared.stateMutex);
        app->shared.selectEntities({line});
    }
    const std::size_t steps = app->document.history.undoStack.size();
    app->drawingPanels.placePointsAlong(true, 4, 0.0);
    ASSERT_EQ(app->document.history.undoStack.size(), steps + 1);
    EXPECT_EQ(app->shared.statusText(), "Placed 3 Point(s) along the selection");
    std::vector<double> xs;
    {
        std::lock_guard lock(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.f & draw::kPointStandalone) {
                xs.push_back(p.p.x);
                EXPECT_NE(p.nm[0], 0) << "numbered";
                EXPECT_STREQ(p.li, "Marks");
            }
    }
    EXPECT_EQ(xs, (std::vector<double>{1, 2, 3}));
    ASSERT_TRUE(app->commands.undoRedo(true));
    std::lock_guard lock(app->shared.stateMutex);
    for (const draw::DrawPoint& p : app->shared.drawing.points) EXPECT_FALSE(p.f & draw::kPointStandalone);
}

}  // namespace
}  // namespace zelt
