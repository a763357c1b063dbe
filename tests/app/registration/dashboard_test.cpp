// The Clouds table of the Registration window in a headless UI frame: a coloured cloud's residual figures read in
// metres to the millimetre and its overlap in whole percent, each RMS after its swatch in the residual colour.
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include <imgui.h>
#include "app/registration/rooms.h"
#include "scene/vr_shared.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelt {
namespace {

struct Dashboard : test::AppFixture {
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    void SetUp() override
    {
        AppFixture::SetUp();
        ctx = test::createHeadlessImGui();
        items = std::make_unique<test::ImGuiItems>(ctx);
    }
    void TearDown() override
    {
        items.reset();
        ImGui::DestroyContext(ctx);
        AppFixture::TearDown();
    }
    void draw()
    {
        items->forget();
        for (int i = 0; i < 3; ++i)
            items->frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1600, 900));
                ImGui::Begin("Registration");
                app->registrationPart.drawRegDashboard();
                ImGui::End();
            });
    }
};

TEST_F(Dashboard, TheResidualCellsReadMetresAndWholePercent)
{
    list->addLoadedCloud(test::roomCloud(1, 0, 0, 0), "/job/a.las");
    list->addLoadedCloud(test::roomCloud(2, 0, 0, 0), "/job/b.las");
    RegistrationPart& reg = app->registrationPart;
    const std::uint64_t a = list->clouds[0].id;
    reg.residualRms[a] = 0.0123;
    reg.residualMedian[a] = 0.0081;
    reg.residualCoverage[a] = 0.874;
    reg.residualRms[list->clouds[1].id] = -1;  // no neighbour within reach: an empty cell
    draw();
    EXPECT_TRUE(items->has("0.012 m"));
    EXPECT_TRUE(items->has("0.008 m"));
    EXPECT_TRUE(items->has("87%"));
    EXPECT_FALSE(items->has("12.3 mm"));
    EXPECT_FALSE(items->has("87 %"));
    EXPECT_FALSE(items->has("-0.001 m"));

    // A project in feet reads the same figures in feet.
    app->shared.lengthUnit.store(LengthUnit::usSurveyFoot);
    draw();
    EXPECT_TRUE(items->has("0.012 ft"));
    EXPECT_TRUE(items->has("0.008 ft"));
    EXPECT_TRUE(items->has("87%"));
    EXPECT_FALSE(items->has("0.012 m"));
}

}  // namespace
}  // namespace zelt
