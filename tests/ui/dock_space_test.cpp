// The dock space drawn headless: a panel that takes its keys itself keeps keyboard navigation out of it, so
// the UI does not claim the keyboard while it has the focus.
#include "ui/dock_space.h"

#include <gtest/gtest.h>
#include <imgui.h>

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
