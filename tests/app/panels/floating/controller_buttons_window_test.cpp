// The controller buttons window through the App: opened from the Help menu's hook, the file's save and load
// outcomes in the window's message, and a cancelled dialog keeping the last one.
#include "app/app_fixture.h"
#include "app/panels/floating/help_windows.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include <imgui.h>

#include "support/headless_imgui.h"
#include "support/imgui_items.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt {
namespace {

using ControllerButtonsApp = test::AppFixture;

TEST_F(ControllerButtonsApp, SaveAndLoadSayHowTheyEndedAndACancelChangesNothing)
{
    HelpWindows& help = app->help;
    app->panelHost.mainMenuHooks().controllerButtons();
    EXPECT_TRUE(help.controllerButtons.shown);

    app->shared.buttonTap[3].store(5);
    const std::string path = (dir.path() / "buttons.json").string();
    help.controllerConfigPicked(true, path);
    EXPECT_EQ(help.controllerButtons.message, "Config saved.");
    app->shared.buttonTap[3].store(0);
    help.controllerConfigPicked(false, path);
    EXPECT_EQ(help.controllerButtons.message, "Config loaded.");
    EXPECT_EQ(app->shared.buttonTap[3].load(), 5);

    help.controllerConfigPicked(false, "");
    EXPECT_EQ(help.controllerButtons.message, "Config loaded.");
    std::ofstream(dir.path() / "broken.json") << "{\"version\": 1}";
    help.controllerConfigPicked(false, (dir.path() / "broken.json").string());
    EXPECT_EQ(help.controllerButtons.message.rfind("Load failed: ", 0), 0u) << help.controllerButtons.message;
    EXPECT_EQ(app->shared.buttonTap[3].load(), 5);  // a refused file changes nothing
}

TEST_F(ControllerButtonsApp, ResetToDefaultsInTheWindowBindsTheRightTrigger)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    test::ImGuiItems items(ctx);
    app->help.openControllerButtons();
    auto draw = [&] { app->help.drawControllerButtons(); };
    for (int i = 0; i < 3; ++i) items.frame(draw);
    ASSERT_TRUE(items.has("Reset to defaults"));
    items.click("Reset to defaults", draw);
    EXPECT_EQ(app->shared.buttonTap[6].load(), 1);
    EXPECT_EQ(app->shared.buttonHold[7].load(), 20);
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt
