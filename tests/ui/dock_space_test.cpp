// The dock space drawn headless: a panel that takes its keys itself keeps keyboard navigation out of it, so
// the UI does not claim the keyboard while it has the focus; floating groups are windows with tabs.
#include "ui/dock_space.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "support/headless_imgui.h"

namespace zelt::ui {
namespace {

class DockKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui(ImVec2(1600, 900));
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ImGui::GetIO().DeltaTime = 1.0f / 60;
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }

    // One frame with the mouse at a position, the left button as given; returns whether the UI wanted keys.
    bool frame(ImVec2 mouse, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        auto shown = [](const std::string& p) { return p == "Spectator 3D" || p == "Command line"; };
        dock.draw(ImVec2(0, 0), ImVec2(1600, 900), shown, [](const std::string& p) { ImGui::Text("%s", p.c_str()); });
        ImGui::Render();
        return io.WantCaptureKeyboard;
    }
    bool clickAt(ImVec2 at)
    {
        frame(at, false);
        frame(at, true);
        frame(at, false);
        return frame(at, false);
    }

    ImGuiContext* ctx_ = nullptr;
    DockSpace dock;
};

TEST_F(DockKeys, TheViewPanelLeavesTheKeyboardFreeWhileOtherPanelsTakeIt)
{
    dock.keysOwnPanels.push_back("Spectator 3D");
    // The 3D view sits top right, the command line below it (the default layout).
    EXPECT_FALSE(clickAt(ImVec2(1200, 300)));
    EXPECT_TRUE(clickAt(ImVec2(1200, 850)));
    EXPECT_FALSE(clickAt(ImVec2(1200, 300)));
}

}  // namespace
}  // namespace zelt::ui

namespace zelt::ui {
namespace {

// Floating groups drawn headless: a group is a window of its own with its tabs, what the user does to the window
// goes back into the model, and what the program does to the model moves the window.
class DockGroupWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui(ImVec2(1600, 900));
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        DockLayout& layout = dock.layout();
        layout.regions = {DockRegion{"centre", DockRect{}, {"Spectator 3D"}, 0}};
        layout.placeGroup("g", 1100, 60, 400, 500);
        layout.dockInGroup("Layers", "g");
        layout.dockInGroup("Properties", "g");
        dock.loneTabsWithoutBar = {"Spectator 3D"};
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }
    void frame()
    {
        ImGui::NewFrame();
        dock.draw(ImVec2(0, 0), ImVec2(1600, 900), [](const std::string&) { return true; },
                  [this](const std::string& p) { drawnPanels.push_back(p); });
        ImGui::Render();
    }
    ImGuiContext* ctx_ = nullptr;
    DockSpace dock;
    std::vector<std::string> drawnPanels;
};

TEST_F(DockGroupWindows, AGroupIsAWindowWithTabsThatFollowsTheModelAndTheUser)
{
    frame();
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName(dockGroupWindowName("g").c_str());
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Pos.x, 1100);
    EXPECT_FLOAT_EQ(window->Size.y, 500);
    const DockSpace::TabState layers = dock.tabState("Layers");
    EXPECT_TRUE(layers.docked && layers.floating && layers.selected);
    EXPECT_EQ(layers.windowName, dockGroupWindowName("g"));
    EXPECT_FALSE(dock.tabState("Properties").selected);
    EXPECT_TRUE(dock.tabState("Spectator 3D").barHidden) << "the view alone in its region shows no tab bar";

    // Another tab brought to the front: its contents are drawn, the model keeps the choice.
    dock.focusPanel("Properties");
    frame();  // the tab bar changes its tab in the frame after the request
    drawnPanels.clear();
    frame();
    EXPECT_NE(std::find(drawnPanels.begin(), drawnPanels.end(), "Properties"), drawnPanels.end());
    EXPECT_EQ(std::find(drawnPanels.begin(), drawnPanels.end(), "Layers"), drawnPanels.end());
    EXPECT_EQ(dock.layout().groups[0].selected, 1);

    // The user moves the window: the model follows. The program moves the group: the window follows.
    ImGui::SetWindowPos(window, ImVec2(700, 120));
    frame();
    EXPECT_FLOAT_EQ(dock.layout().groups[0].x, 700);
    EXPECT_FLOAT_EQ(dock.layout().groups[0].y, 120);
    dock.layout().placeGroup("g", 20, 80, 380, 300);
    frame();
    EXPECT_FLOAT_EQ(window->Pos.x, 20);
    EXPECT_FLOAT_EQ(window->Size.x, 380);
}

}  // namespace
}  // namespace zelt::ui
