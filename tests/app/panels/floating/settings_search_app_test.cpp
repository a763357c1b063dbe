// The settings search's harvest pass and jump through the App in headless frames: how long a pass lasts and
// what it puts back, and what a jump says when the setting's panel is unknown or the control never shows.
#include "app/app.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "app/panels/floating/settings_search_run.h"
#include "platform/paths.h"
#include "ui/settings_search.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>

namespace zelt {
namespace {

// Gives each test its own App over a temporary settings directory. The search keeps state outside
// the App, so it is reset before and after; otherwise one test's records would reach the next.
class SettingsSearchApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the App is made, so that whatever it reads from the settings directory
        // comes from the empty one.
        platform::overrideSettingsDir(dir_.path());
        ui::resetSettingsSearch();
        ctx_ = test::createHeadlessImGui(ImVec2(1600, 900));
        app_ = std::make_unique<App>();
        frame();
    }
    void TearDown() override
    {
        // The App goes first, while the ImGui context it drew in still exists.
        app_.reset();
        ImGui::DestroyContext(ctx_);
        ui::resetSettingsSearch();
        platform::overrideSettingsDir({});
    }
    void frame()
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app_->panelHost.uiFrame();
        ImGui::Render();
    }
    test::TempDir dir_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<App> app_;
};

TEST_F(SettingsSearchApp, APassVisitsEveryIndexedPanelForEightFramesAndPutsThePanelsBack)
{
    PanelHost& host = app_->panelHost;
    const std::string before = host.panelVisibilityString();
    EXPECT_TRUE(host.searchIndexMissing()) << "no file yet";
    host.startSearchHarvest(true);
    ASSERT_TRUE(host.searchHarvestRunning());
    EXPECT_EQ(host.harvest.visits.size(), 16u) << "24 panels less the eight never read";
    host.startSearchHarvest(false);
    EXPECT_TRUE(host.harvest.openAfterwards) << "a running pass is not restarted";

    int frames = 0;
    bool allShownOnce = true;
    std::vector<bool> seen(host.harvest.visits.size(), false);
    while (host.searchHarvestRunning() && frames < 1000) {
        frame();
        ++frames;
        // Looked at after the frame, when the pass may already have moved on, so phase and index
        // are checked again; a panel once seen shown stays marked.
        if (host.harvest.phase == 1 && host.harvest.panelIndex < seen.size())
            seen[host.harvest.panelIndex] = seen[host.harvest.panelIndex] || *host.harvest.visits[host.harvest.panelIndex].flag;
    }
    for (bool s : seen) allShownOnce = allShownOnce && s;
    EXPECT_TRUE(allShownOnce);
    // Sixteen visits of eight frames make 128, and six more frames give the least of 134; the next
    // check allows up to 173.
    EXPECT_GE(frames, 16 * 8 + 1 + 5);
    EXPECT_LT(frames, 16 * 8 + 1 + 5 + 40) << "no panel is held long without animation";
    EXPECT_EQ(host.panelVisibilityString(), before) << "every panel is shown or hidden as before";
    EXPECT_NE(app_->shared.statusText().find(" panels known (Ctrl+K)."), std::string::npos) << app_->shared.statusText();
    EXPECT_TRUE(host.commandSearch.isOpen()) << "the pass a request started opens the search";
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / ui::kSearchFileName));
    EXPECT_FALSE(host.searchIndexMissing()) << "not read again in this run";
}

TEST_F(SettingsSearchApp, AJumpSaysWhyItCannotShowTheSetting)
{
    PanelHost& host = app_->panelHost;
    host.prepareSearchHarvest();
    // The first field of a record is the id openPanelByName takes. Record 77 names a panel the
    // host does not know, 78 one it can show but with a label that no control carries.
    ui::readSearchIndexText(std::string(ui::kSearchFilePrefix) + "3.3.8\n"
                            "77\t0\tNowhere\tLost button\t0\t0\t\n"
                            "78\t1\tControls\tNever drawn\t0\t0\t\n");
    host.openPanelByName(12345);  // no record: nothing happens
    EXPECT_EQ(host.jump.phase, 0);

    host.openPanelByName(77);
    EXPECT_EQ(app_->shared.statusText(), "Search: the panel \"Nowhere\" is not known.");
    EXPECT_EQ(host.jump.phase, 0);

    host.openPanelByName(78);
    EXPECT_TRUE(host.panelShown("Controls"));
    EXPECT_EQ(host.jump.phase, 1);
    // The jump has to give up by itself, and 45 frames are the most it gets here.
    for (int i = 0; i < 45 && host.jump.phase != 0; ++i) frame();
    EXPECT_EQ(host.jump.phase, 0);
    EXPECT_EQ(app_->shared.statusText(),
              "Search: \"Never drawn\" could not be shown -- it may be drawn only in some state of its panel.");
    EXPECT_EQ(ui::searchJumpTargets().target, 0u);
}

TEST(SearchFlashAlpha, HoldsThenFadesWhilePulsing)
{
    // The expected values pulse with sin(9t) around 0.6: at 0 that is 0.6 * 255 = 153. At 0.5 the
    // fade (1 - 0.5/2.6) * 1.6 is about 1.29, above 1, so it is left out; at 2.0 it is about 0.37
    // and the alpha is 28.
    const struct {
        double t;
        int alpha;
    } cases[] = {{0.0, 153}, {0.5, int((std::sin(4.5) * 0.4 + 0.6) * 255)}, {2.6, 0}, {2.0, int((std::sin(18.0) * 0.4 + 0.6) * (1 - 2.0 / 2.6) * 1.6 * 255)}};
    for (const auto& c : cases) EXPECT_NEAR(searchFlashAlpha(c.t), c.alpha, 1) << c.t;
}

}  // namespace
}  // namespace zelt
