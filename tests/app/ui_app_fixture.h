#pragma once
// An App without a window but with a headless UI context whose dock model saves and loads with the UI settings:
// the base of the tests that drive the panel host's layouts, workspaces and overlay.
#include "app/app_fixture.h"
#include "app/panels/host.h"
#include <imgui.h>
#include "support/headless_imgui.h"

namespace zelt::test {

struct UiAppFixture : AppFixture {
    ImGuiContext* ui = nullptr;
    void SetUp() override
    {
        AppFixture::SetUp();
        ui = createHeadlessImGui();
        app->panelHost.dock.registerSettingsHandler();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(ui);
        AppFixture::TearDown();
    }
};

}  // namespace zelt::test
