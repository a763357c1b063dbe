// Panel windows headless: hidden panels begin nothing, docked ones are tabs, the command-line strip, the toggle.
#include "ui/panel_window.h"

#include "ui/dock_space.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "support/headless_imgui.h"

namespace zelt::ui {
namespace {

// Gives each test its own ImGui context and a default panelChrome(). The chrome is shared state
// that outlives a test, so it is reset on both sides.
class Panels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        panelChrome() = PanelChrome{};
    }
    void TearDown() override
    {
        // A test may have left the address of its local DockSpace in the chrome. That object is
        // already gone when TearDown runs, so the pointer must not stay.
        panelChrome() = PanelChrome{};
        ImGui::DestroyContext(ctx_);
    }
    // Runs one whole ImGui frame around draw. The panel stack is cleared first, so every frame
    // starts at depth 0, and draw has returned before Render, which makes capturing locals by
    // reference sound.
    template <class F>
    void frame(F&& draw)
    {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        clearPanelStack();
        draw();
        ImGui::Render();
    }
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(Panels, AHiddenPanelBeginsNoWindowYetItsEndIsSafe)
{
    bool shown = false;
    // Starts as true so that the false expected below can only come from beginPanel.
    bool drew = true;
    frame([&] {
        drew = beginPanel("Layers", &shown);
        // Called although beginPanel returned false: the two are paired whatever the result, and
        // the depth of 0 shows that the pair balances.
        endPanel();
        EXPECT_EQ(openPanelDepth(), 0);
    });
    EXPECT_FALSE(drew);
    // ImGui keeps a window once it has begun, so finding none proves that Begin was never reached.
    EXPECT_EQ(ImGui::FindWindowByName("Layers"), nullptr);
}

TEST_F(Panels, ADockedPanelIsATabAndAFloatingOneAWindowWithClose)
{
    bool shown = true;
    frame([&] {
        ImGui::Begin("##dock-left");
        {
            // While the scope lives, beginPanel("Layers") draws into the host window begun above
            // and makes no window of its own. The braces end it before the host's End, so Surfaces
            // floats.
            DockedPanelScope scope("Layers");
            EXPECT_TRUE(beginPanel("Layers", &shown));
            endPanel();
        }
        ImGui::End();
        EXPECT_TRUE(beginPanel("Surfaces", &shown));
        EXPECT_TRUE(ImGui::GetCurrentWindow()->HasCloseButton);
        endPanel();
    });
    EXPECT_EQ(ImGui::FindWindowByName("Layers"), nullptr);
    ASSERT_NE(ImGui::FindWindowByName("Surfaces"), nullptr);
}

TEST_F(Panels, TheCommandLineStripIsFixedWhilePlacedAndOrdinaryOtherwise)
{
    bool shown = true;
    // Position, then size: element 0 comes back as Pos.x and element 3 as Size.y.
    panelChrome().commandLine[0] = 100;
    panelChrome().commandLine[1] = 700;
    panelChrome().commandLine[2] = 800;
    panelChrome().commandLine[3] = 60;
    frame([&] {
        beginPanel("Command line", &shown);
        endPanel();
    });
    ImGuiWindow* w = ImGui::FindWindowByName("Command line");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, 100);
    EXPECT_EQ(w->Size.y, 60);
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    EXPECT_EQ(w->Flags & fixed, fixed);
    // A width of 0 means that the strip is not placed. The window pointer stays good for the
    // second check because ImGui keeps the window between frames.
    panelChrome().commandLine[2] = 0;
    frame([&] {
        beginPanel("Command line", &shown);
        endPanel();
    });
    EXPECT_EQ(w->Flags & fixed, 0);
}

// Walks toggle through its three answers: with no window it flips the flag, with an unfocused
// window it focuses and flashes it and leaves it shown, and with the focused window it hides it.
TEST_F(Panels, ToggleShowsAndFlashesThenHidesTheFocusedFrontPanel)
{
    bool shown = false;
    auto draw = [&] {
        beginPanel("Surfaces", &shown);
        endPanel();
    };
    frame([&] { PanelRef::toggle(shown, "Surfaces"); });  // no window yet: the flag flips
    EXPECT_TRUE(shown);
    frame(draw);
    frame(draw);
    frame([&] {
        // A window takes the focus when it appears. Without dropping it here, the next toggle
        // would hide the panel instead of raising it.
        ImGui::SetWindowFocus(nullptr);
        draw();
    });
    frame([&] {
        PanelRef::toggle(shown, "Surfaces");  // exists but not focused: brought to the front
        draw();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(panelChrome().flashName, "Surfaces");
    EXPECT_TRUE(panelFlashActive());
    frame(draw);
    frame([&] { PanelRef::toggle(shown, "Surfaces"); });
    EXPECT_FALSE(shown);
}

TEST_F(Panels, ToggleOnADockedTabBehindAnotherBringsItToTheFront)
{
    DockSpace dock;
    // toggle receives only the flag and the name, so it reaches the dock through the shared
    // chrome.
    panelChrome().dock = &dock;
    bool layers = true, controls = true;
    auto shownFn = [&](const std::string& p) { return (p == "Layers" && layers) || (p == "Controls" && controls); };
    auto drawFn = [&](const std::string& p) {
        beginPanel(p.c_str(), p == "Layers" ? &layers : &controls);
        endPanel();
    };
    // Puts Layers behind Controls, the starting point that the test needs.
    dock.layout().select("Controls");
    for (int i = 0; i < 3; ++i) frame([&] { dock.draw(ImVec2(0, 0), ImVec2(1600, 900), shownFn, drawFn); });
    ASSERT_TRUE(dock.tabState("Layers").docked);
    EXPECT_FALSE(dock.tabState("Layers").selected);
    frame([&] {
        // The flag is already true, so a plain flip would hide the panel. It has to stay true
        // while the tab comes to the front.
        PanelRef::toggle(layers, "Layers");
        dock.draw(ImVec2(0, 0), ImVec2(1600, 900), shownFn, drawFn);
    });
    frame([&] { dock.draw(ImVec2(0, 0), ImVec2(1600, 900), shownFn, drawFn); });
    EXPECT_TRUE(layers);
    EXPECT_TRUE(dock.tabState("Layers").selected);
}

// A modal question that pops up in the same frame a floating panel first shows (a job ending as the user opens a
// panel): the panel waits that one frame, dropping the size its caller set, then shows behind the question. A panel
// already up keeps drawing. Without the wait the library finds no modal to place the panel behind and crashes.
TEST_F(Panels, AFloatingPanelWaitsOutTheFrameAModalFirstShowsThenAppearsBehindIt)
{
    bool early = true, late = true;
    const auto question = [] {
        if (ImGui::BeginPopupModal("Question##test", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextUnformatted("Go on?");
            ImGui::EndPopup();
        }
    };
    const auto panel = [](const char* name, bool* shown) {
        const bool drawn = beginPanel(name, shown);
        endPanel();
        return drawn;
    };
    // Gives Layers a window one frame ahead of the question. Controls has none yet, and that is
    // the difference the next frame tests.
    frame([&] { panel("Layers", &early); });
    bool earlyDrawn = false, lateDrawn = true;
    frame([&] {
        ImGui::OpenPopup("Question##test");
        question();
        earlyDrawn = panel("Layers", &early);
        ImGui::SetNextWindowSize(ImVec2(123, 45));
        lateDrawn = panel("Controls", &late);
        // A size left pending would be applied to whichever window begins next.
        EXPECT_EQ(ImGui::GetCurrentContext()->NextWindowData.Flags, 0) << "the waiting panel's size is dropped";
    });
    EXPECT_TRUE(earlyDrawn) << "a panel already shown keeps drawing";
    EXPECT_FALSE(lateDrawn) << "a panel appearing in the question's first frame waits";
    bool stillAsked = false;
    frame([&] {
        question();
        lateDrawn = panel("Controls", &late);
        stillAsked = ImGui::IsPopupOpen("Question##test");
    });
    EXPECT_TRUE(lateDrawn);
    EXPECT_TRUE(stillAsked);
    const ImVector<ImGuiWindow*>& order = ImGui::GetCurrentContext()->Windows;  // back to front
    // Positions in the drawing order, where the lower one lies further back. They stay -1 if the
    // window is not found, which the two ASSERTs catch before the comparison.
    int panelAt = -1, questionAt = -1;
    for (int i = 0; i < order.Size; ++i) {
        if (std::string(order[i]->Name) == "Controls") panelAt = i;
        if (std::string(order[i]->Name).find("Question##test") != std::string::npos) questionAt = i;
    }
    ASSERT_GE(panelAt, 0);
    ASSERT_GE(questionAt, 0);
    EXPECT_LT(panelAt, questionAt) << "the panel shows behind the question, which keeps the input";
}

TEST(PanelAccent, NamedPanelsHaveTheirColourOthersNone)
{
    // This test does not use the fixture, so it makes its own context: GetColorU32 reads the
    // current style.
    ImGuiContext* ctx = test::createHeadlessImGui();
    EXPECT_EQ(panelAccentColour("Layers"), ImGui::GetColorU32(ImVec4(0.35f, 0.70f, 0.95f, 1)));
    EXPECT_EQ(panelAccentColour("Spectator 3D"), 0u);
    // The name is matched with its case, and 0 stands for no accent.
    EXPECT_EQ(panelAccentColour("layers"), 0u);
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt::ui
