// The View VR panel headless through the App: its controls write the shared settings the session reads, and
// without a session its Start buttons say why nothing starts.
#include "app/app.h"
#include "app/app_fixture.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "ui/section_cards.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

namespace zelt {
namespace {

struct ViewVrPanelApp : test::AppFixture {
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<test::ImGuiItems> items;
    void SetUp() override
    {
        AppFixture::SetUp();
        ctx = test::createHeadlessImGui();
        ui::resetCards();
        ui::setSectionAnimMs(0);
        items = std::make_unique<test::ImGuiItems>(ctx);
        app->current = std::make_shared<LoadedOctree>();
        for (int i = 0; i < 4; ++i) items->frame(draw());  // the cards take their height from the frame before
    }
    void TearDown() override
    {
        items.reset();
        ui::resetCards();
        ui::setSectionAnimMs(60);
        ImGui::DestroyContext(ctx);
        AppFixture::TearDown();
    }
    std::function<void()> draw()
    {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 3000));
            ImGui::Begin("View VR", nullptr, ImGuiWindowFlags_NoSavedSettings);
            app->viewVr.draw();
            ImGui::End();
        };
    }
    void click(const char* label) { items->click(label, draw()); }
};

TEST_F(ViewVrPanelApp, BiggerWhenCloserSendsTheBaseDistanceOrNothing)
{
    VrShared& s = app->shared;
    ASSERT_FLOAT_EQ(s.pointAtten.load(), 8.0f);
    click("Bigger when closer");
    EXPECT_FLOAT_EQ(s.pointAtten.load(), 0.0f);
    items->forget();
    items->frame(draw());
    EXPECT_FALSE(items->has("##p_Base distance")) << "hidden while off";
    app->viewVr.baseDistance = 5.5f;
    click("Bigger when closer");
    EXPECT_FLOAT_EQ(s.pointAtten.load(), 5.5f) << "the kept base distance goes back";
}

TEST_F(ViewVrPanelApp, ChoicesAndTickBoxesWriteTheSharedValues)
{
    VrShared& s = app->shared;
    s.msaaSamples.store(16);  // a count of none of the four choices
    for (int i = 0; i < 2; ++i) items->frame(draw());
    click("8x");
    EXPECT_EQ(s.msaaSamples.load(), 8);
    click("2x");
    EXPECT_EQ(s.msaaSamples.load(), 2);
    s.vrSnapBits.store(1);
    click("Line##vrsnap");
    EXPECT_EQ(s.vrSnapBits.load(), 3u) << "Vertex stays, Line joins it";
    click("Vertex##vrsnap");
    EXPECT_EQ(s.vrSnapBits.load(), 2u);
    click("Round points");
    EXPECT_EQ(s.roundPoints.load(), 0);
    EXPECT_TRUE(items->has("##p_Initial size")) << "no session: the initial size is edited";
    EXPECT_FALSE(items->has("##p_Cloud scale"));
}

TEST_F(ViewVrPanelApp, StartWithoutASessionSaysWhy)
{
    click("Start VR");
    EXPECT_EQ(app->shared.statusText(), "VR: the VR session is not part of this build yet.");
    EXPECT_EQ(app->shared.virtualHeadset.load(), 0);
    click("Start VIRTUAL VR (no headset)");
    EXPECT_EQ(app->shared.virtualHeadset.load(), 1);
    EXPECT_FALSE(items->has("Stop VR"));
}

}  // namespace
}  // namespace zelt
