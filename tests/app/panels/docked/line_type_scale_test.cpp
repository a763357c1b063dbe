// Draw / Edit's "Line-type scale" in an App without a window: an edited value lays every dash out again at the
// new scale, in the line records the view and the headset draw.
#include <gtest/gtest.h>
#include "app/panels/docked/drawing_panels.h"
#include "scene/vr_shared.h"

#include <mutex>

#include "app/app_fixture.h"

namespace zelt {
namespace {

struct LineTypeScale : test::AppFixture {};

TEST_F(LineTypeScale, AnEditedScaleIsStoredAndEveryDashIsLaidOutAgain)
{
    std::uint32_t dashed = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        const std::uint32_t a = d.createPoint({0, 0, 0}, "0"), b = d.createPoint({4, 0, 0}, "0");
        dashed = d.addPolyline({a, b}, false, "0");
        draw::Entity* e = d.findEntity(dashed);
        if (!e) return false;
        e->ds = 1;
        e->dl = 0.25f;
        return true;
    });
    ASSERT_NE(dashed, 0u);
    auto dashLength = [&] {
        std::lock_guard lock(app->shared.stateMutex);
        for (std::size_t i = 0; i < app->shared.lines.size(); ++i)
            if (app->shared.lineEntityIds[i] == dashed) return app->shared.lines[i].dashLength;
        return -1.0f;
    };
    EXPECT_FLOAT_EQ(dashLength(), 0.25f) << "at the start scale 1";

    const ui::DrawEditHooks hooks = app->drawingPanels.workbenchHooks();
    ASSERT_TRUE(hooks.lineTypeScaleChanged) << "the field is bound";
    app->drawingPanels.workbench.lineTypeScale = 3.0f;
    hooks.lineTypeScaleChanged();
    EXPECT_FLOAT_EQ(app->shared.ltScale.load(), 3.0f) << "the project's scale";
    EXPECT_FLOAT_EQ(dashLength(), 0.75f) << "the dashes at the new scale";
}

}  // namespace
}  // namespace zelt
