// Panels over the 3D view as the panel host switches them: the shown panels join a left and a right group while
// the dock space keeps the view alone, docking back brings the docked layout and docks what was shown over the
// view beside it, the studio skin entered with no workspace opens Minimal over the view, and the command line
// that shows itself while a command is typed hides again and is never saved as shown.
#include "app/document/document.h"
#include "app/ui_app_fixture.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "ui/panel_window.h"
#include "ui/skin.h"
#include "ui/workspaces.h"

#include <imgui.h>

#include <cstdio>

namespace zelt {
namespace {

struct OverlayApp : test::UiAppFixture {
    void TearDown() override
    {
        // The panel chrome is shared by every test of this program.
        overlay().switchOffQuietly();
        ui::panelChrome().commandLine[2] = 0;
        test::UiAppFixture::TearDown();
    }
    PanelHost& host() { return app->panelHost; }
    PanelsOverlay& overlay() { return app->overlay; }
    // The frame loop's part: a pending layout text is loaded when its countdown runs out.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (host().layoutCountdown > 0 && --host().layoutCountdown == 0)
                ImGui::LoadIniSettingsFromMemory(host().pendingLayoutIni.c_str(), host().pendingLayoutIni.size());
            host().switchWorkspace();
        }
    }
    std::vector<std::string> groupTabs(int group)
    {
        const ui::DockLayout& layout = host().dock.layout();
        const int g = layout.groupIndexById(PanelsOverlay::kGroupIds[group]);
        return g < 0 ? std::vector<std::string>{} : layout.groups[std::size_t(g)].tabs;
    }
};

TEST_F(OverlayApp, ShownPanelsJoinTheirGroupsAndTheDockSpaceKeepsTheViewAlone)
{
    for (auto& [name, shown] : host().panels) shown = false;
    for (const char* name : {"Spectator 3D", "Open", "Layers", "Registration", "Properties", "Command line"})
        host().setPanelShown(name, true);
    overlay().setPanelsOverlay(true);
    EXPECT_TRUE(overlay().on);
    EXPECT_TRUE(ui::panelChrome().overlay) << "floating panels are drawn translucent";
    const ui::DockLayout& layout = host().dock.layout();
    ASSERT_EQ(layout.regions.size(), 1u);
    EXPECT_EQ(layout.regions[0].tabs, (std::vector<std::string>{"Spectator 3D", "VR mirror"}));
    EXPECT_EQ(groupTabs(0), (std::vector<std::string>{"Open", "Registration"})) << "registry order";
    EXPECT_EQ(groupTabs(1), (std::vector<std::string>{"Layers", "Properties"}));
    EXPECT_FALSE(layout.holdsPanel("Command line")) << "the command line never joins a group";
    EXPECT_NE(host().workspaces.overlayIni.find("Tab=left,Layers"), std::string::npos)
        << "the docked layout is kept to come back to";
    EXPECT_EQ(app->shared.statusText(), "Panels over the 3D view -- the icons on the right show and hide them; "
                                        "Shift+Tab puts the panels back in their docks");

    // A panel shown from the rail joins its group (made at its home rectangle when the group was empty).
    host().setPanelShown("Outliner", true);
    host().setPanelShown("Scan grid", true);
    overlay().placeOverlayPanels(nullptr);
    EXPECT_EQ(groupTabs(1).back(), "Outliner");
    EXPECT_EQ(groupTabs(0).back(), "Scan grid");
}

TEST_F(OverlayApp, DockingBackBringsTheDockedLayoutAndDocksWhatFloatedBesideTheView)
{
    for (auto& [name, shown] : host().panels) shown = false;
    for (const char* name : {"Spectator 3D", "Open", "Layers"}) host().setPanelShown(name, true);
    overlay().toggleRequest = true;
    frames(1);
    ASSERT_TRUE(overlay().on);
    host().setPanelShown("Outliner", true);  // shown while the panels float: no place in the docked layout
    overlay().placeOverlayPanels(nullptr);

    overlay().toggleRequest = true;
    frames(5);
    EXPECT_FALSE(overlay().on);
    EXPECT_FALSE(ui::panelChrome().overlay);
    EXPECT_EQ(app->shared.statusText(), "Panels back in their docks");
    const ui::DockLayout& layout = host().dock.layout();
    EXPECT_GE(layout.regionIndexOf("Layers"), 0) << "back in the region it had";
    ASSERT_GE(layout.regionIndexOf("Outliner"), 0) << "docked beside the view, not lost";
    const ui::DockRect view = layout.regions[std::size_t(layout.regionIndexOf("Spectator 3D"))].rect;
    EXPECT_GT(layout.regions[std::size_t(layout.regionIndexOf("Outliner"))].rect.x0, (view.x0 + view.x1) / 2);
    EXPECT_TRUE(host().panelShown("Outliner")) << "what was shown over the view stays shown";
    EXPECT_FALSE(host().workspaces.overlaySaved.empty()) << "the floating layout is kept for the next time";

    // On again: the floating layout comes back as it was left.
    overlay().toggleRequest = true;
    frames(5);
    EXPECT_TRUE(overlay().on);
    EXPECT_EQ(layout.regions.size(), 1u);
    EXPECT_EQ(groupTabs(1), (std::vector<std::string>{"Layers", "Outliner"}));
}

TEST_F(OverlayApp, EnteringTheStudioSkinWithNoWorkspaceOpensMinimalOverTheView)
{
    host().setSkin(ui::kSkinNewLook);
    host().currentWorkspace = ui::kWorkspaceCustom;
    host().setSkin(PanelHost::kStudioSkin);
    frames(1);
    EXPECT_EQ(host().currentWorkspace, ui::kWorkspaceMinimal);
    EXPECT_TRUE(overlay().on);
    EXPECT_EQ(host().dock.layout().regions.size(), 1u);
    EXPECT_EQ(host().workspaceLabel(), "Minimal");

    // Leaving the studio skin switches the mode off and brings back the arrangement before it.
    host().setSkin(ui::kSkinNewLook);
    EXPECT_FALSE(overlay().on);
    EXPECT_EQ(host().layoutCountdown, 2);
}

TEST_F(OverlayApp, TheCommandLineShownForTypingHidesAgainAndIsNeverSavedAsShown)
{
    host().setPanelShown("Command line", false);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 0.5f;
    auto frame = [&] {
        ImGui::NewFrame();
        overlay().placeCommandLine();
        ImGui::Render();
    };
    app->document.console.focusRequest = false;
    std::snprintf(app->document.console.inputBuffer, sizeof app->document.console.inputBuffer, "LINE");
    frame();
    EXPECT_TRUE(host().panelShown("Command line")) << "typing shows it";
    EXPECT_TRUE(overlay().commandLineAuto);
    EXPECT_GT(ui::panelChrome().commandLine[2], 0) << "as a strip under the view";
    EXPECT_NE(host().panelVisibilityString().find("Command line=0;"), std::string::npos);

    app->document.console.inputBuffer[0] = 0;
    for (int i = 0; i < 6; ++i) frame();  // 3 seconds after the typing ended
    EXPECT_TRUE(host().panelShown("Command line"));
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_FALSE(host().panelShown("Command line")) << "hidden 4 seconds after its last use";
    EXPECT_FALSE(overlay().commandLineAuto);
    EXPECT_EQ(ui::panelChrome().commandLine[2], 0);
}

}  // namespace
}  // namespace zelt
