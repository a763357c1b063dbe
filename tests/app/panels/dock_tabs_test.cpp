// The tabs a loaded layout records are chosen again while the layout settles, whatever tab bars showed first.
#include "app/ui_app_fixture.h"
#include "app/panels/host.h"
#include <imgui.h>

namespace zelt {
namespace {

using DockTabsApp = test::UiAppFixture;

TEST_F(DockTabsApp, ALoadedLayoutsSelectedTabsAreChosenAgain)
{
    PanelHost& host = app->panelHost;
    for (const char* name : {"Open", "Layers", "Section"}) host.setPanelShown(name, true);
    ui::DockLayout& layout = host.dock.layout();
    layout.select("Layers");
    std::size_t size = 0;
    const std::string text = ImGui::SaveIniSettingsToMemory(&size);
    host.parseDockingIni(text);
    ASSERT_FALSE(host.dockLines.empty());

    layout.select("Open");  // a tab bar that appeared showed its first tab
    host.setPanelShown("Section", false);
    host.reselectDockTabs();
    EXPECT_EQ(*layout.selectedPanel(layout.regionIndexOf("Layers")), "Layers");

    host.parseDockingIni("[Window][Open]\nPos=1,1\n");
    EXPECT_TRUE(host.dockLines.empty()) << "a text without a dock layout records no tabs";
}

}  // namespace
}  // namespace zelt
