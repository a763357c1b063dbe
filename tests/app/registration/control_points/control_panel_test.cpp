// The Control points panel's Selected point card in a headless UI frame: a point name longer than any fixed field
// stays whole when the user types into it.
#include "app/app_fixture.h"
#include "app/registration/control_points/control_points.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "support/headless_imgui.h"
#include "support/imgui_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace zelt {
namespace {

// Puts one point with a name of 314 characters into the app's shared list, selects it and draws
// the panel in an ImGui window without a display. A click on the name field and one typed letter
// then go through the widget. The result is read back from the shared list, not from the widget's
// text.
struct ControlPanel : test::AppFixture {};

TEST_F(ControlPanel, TypingIntoALongNameKeepsItWhole)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    {
        test::ImGuiItems items(ctx);
        const std::string name = "BENCHMARK_" + std::string(300, 'x') + "_END";
        {
            // Held only for the insertion, so that drawing code which takes this mutex finds it
            // free.
            std::lock_guard lock(app->shared.controlPointsMutex);
            ControlPoint p;
            p.name = name;
            app->shared.controlPoints.push_back(p);
        }
        ControlPointsPart& cp = app->controlPointsPart;
        cp.cpSelected = 0;
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 880));
            ImGui::Begin("Control points");
            cp.drawControlPoints();
            ImGui::End();
        };
        for (int i = 0; i < 3; ++i) items.frame(draw);
        ASSERT_TRUE(items.has("##cpname"));
        items.click("##cpname", draw);
        ImGui::GetIO().AddInputCharacter('Z');
        items.frame(draw, items.centre("##cpname"));
        items.frame(draw, items.centre("##cpname"));
        std::lock_guard lock(app->shared.controlPointsMutex);
        const std::string& now = app->shared.controlPoints[0].name;
        // One character more shows that nothing was cut or replaced. The name had no Z before, so
        // finding one shows that the key arrived.
        EXPECT_EQ(now.size(), name.size() + 1) << now;
        EXPECT_NE(now.find('Z'), std::string::npos) << now;
        EXPECT_EQ(now.substr(0, 10), "BENCHMARK_");
    }
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt
