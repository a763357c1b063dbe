// The Command line panel in a headless ImGui context: keys typed into its field reach the console.
#include <gtest/gtest.h>

#include "cad/cad_session.h"
#include "imgui.h"
#include "ui/cad_console_panels.h"

namespace zelt {
namespace {

class CommandLinePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = 13;
        io.KeyMap[ImGuiKey_Escape] = 27;
        io.KeyMap[ImGuiKey_UpArrow] = 38;
        io.KeyMap[ImGuiKey_Tab] = 9;
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }

    void frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 300));
        ImGui::Begin("Command line");
        drawCadCommandLine(s.console, s.ctx);
        ImGui::End();
        ImGui::Render();
        s.console.update(s.ctx);
    }
    void press(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        frame();
        ImGui::GetIO().KeysDown[key] = false;
        frame();
        frame();  // the field takes the focus back the frame after a submit
    }
    void typeText(const char* text)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }

    ImGuiContext* ctx_ = nullptr;
    test::CadSession s;
};

TEST_F(CommandLinePanel, TypedLinesAndEnterDrawALine)
{
    s.console.focusRequest = true;
    frame();
    frame();
    typeText("line");
    EXPECT_EQ(s.console.line, "line");
    press(13);
    ASSERT_TRUE(s.console.running);
    EXPECT_EQ(s.console.running->name, "LINE");
    typeText("0,0");
    press(13);
    typeText("10,0");
    press(13);
    press(13);  // the empty Enter ends LINE
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.entityCount(), 1u);
    EXPECT_EQ(s.history.undoStack.size(), 1u);
    EXPECT_EQ(s.console.recall, (std::vector<std::string>{"line", "0,0", "10,0"}));
}

TEST_F(CommandLinePanel, ABlankSubmitsAndUpRecallsTheLastLine)
{
    s.console.focusRequest = true;
    frame();
    frame();
    typeText("hide ");
    frame();
    ASSERT_TRUE(s.console.running);
    EXPECT_EQ(s.console.running->name, "HIDEOBJECTS");
    frame();
    EXPECT_EQ(s.console.line, "");
    press(27);  // Esc on an empty field cancels
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.lastLine(), "*Cancel*");
    s.console.focusRequest = true;
    frame();
    press(38);
    EXPECT_EQ(s.console.line, "hide");
}

// Enter gives the keyboard back to the field only while a command still waits for input: once the command
// ends, no text field holds the keyboard, so the program's own keys (undo, redo) act over the view.
TEST_F(CommandLinePanel, TheFieldHoldsTheKeyboardOnlyWhileACommandWaits)
{
    s.console.focusRequest = true;
    frame();
    frame();
    typeText("line");
    press(13);
    ASSERT_TRUE(s.console.running);
    frame();  // the library reports a field's keyboard the frame after it took it
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "LINE asks for its first point in the field";
    typeText("0,0");
    press(13);
    typeText("10,0");
    press(13);
    frame();
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    press(13);  // the empty Enter ends LINE
    ASSERT_FALSE(s.console.running);
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "the field let go of the keyboard when LINE ended";
    }
}

}  // namespace
}  // namespace zelt
