// The command line's side of the 3D view, driven headless: keys typed over the view, the cursor point of
// Point steps (snaps, the drawing plane, ortho), clicks, the preview and the status-bar switches.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cad/cad_session.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "support/headless_imgui.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

class ViewInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui(ImVec2(800, 600));
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Enter] = 13;
        io.KeyMap[ImGuiKey_KeyPadEnter] = 14;
        io.KeyMap[ImGuiKey_Escape] = 27;
        io.KeyMap[ImGuiKey_Space] = 32;
        io.KeyMap[ImGuiKey_Backspace] = 8;
        s.view.snapToPoints = false;
        s.console.settingsPath = (std::filesystem::temp_directory_path() / "zelt_view_input_drafting.txt").string();
    }
    void TearDown() override { ImGui::DestroyContext(ctx_); }

    // One frame with the mouse at a world position of the plan view (the view image at the origin).
    void frame(double x, double y)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = toImVec2(s.view.toScreen(x, y));
        ImGui::NewFrame();
        handleCadViewInput(s.console, s.ctx, ImVec2(0, 0), io.MousePos, true);
        drawCadPreview(s.console, s.ctx, ImGui::GetForegroundDrawList(), ImVec2(0, 0));
        ImGui::Render();
        s.console.update(s.ctx);
    }
    void click(double x, double y, int button = 0)
    {
        frame(x, y);
        ImGui::GetIO().MouseDown[button] = true;
        frame(x, y);
        ImGui::GetIO().MouseDown[button] = false;
        frame(x, y);
    }
    void key(int code, double x = 0, double y = 0)
    {
        ImGui::GetIO().KeysDown[code] = true;
        frame(x, y);
        ImGui::GetIO().KeysDown[code] = false;
        frame(x, y);
    }
    void typeOverView(const char* text)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame(0, 0);
    }

    ImGuiContext* ctx_ = nullptr;
    test::CadSession s;
};

TEST_F(ViewInput, ClicksAndKeysOverTheViewDrawALine)
{
    s.type("LINE");
    click(1, 2);
    click(4, 6);
    key(13);  // Enter over the view ends LINE
    EXPECT_FALSE(s.console.running);
    ASSERT_EQ(s.entityCount(), 1u);
    std::lock_guard lock(s.vr.stateMutex);
    ASSERT_EQ(s.vr.lines.size(), 1u);
    EXPECT_NEAR(s.vr.lines[0].a[0], 1.0, 1e-9);
    EXPECT_NEAR(s.vr.lines[0].b[1], 6.0, 1e-9);
}

TEST_F(ViewInput, TypedCharactersFollowTheStepAndEscClearsThenCancels)
{
    s.type("LINE");
    click(0, 0);
    typeOverView("x");  // LINE's keywords do not start with x: dropped
    EXPECT_EQ(s.console.line, "");
    typeOverView("u");  // the first letter of Undo
    EXPECT_EQ(s.console.line, "u");
    key(8);
    EXPECT_EQ(s.console.line, "");
    typeOverView("3,4");
    EXPECT_EQ(s.console.line, "3,4");
    EXPECT_TRUE(s.console.focusRequest);
    key(27);
    EXPECT_EQ(s.console.line, "");
    EXPECT_TRUE(s.console.running);
    key(27);
    EXPECT_FALSE(s.console.running);
}

TEST_F(ViewInput, SpaceSubmitsWhileACommandRunsAndOnlyFocusesOtherwise)
{
    s.type("LINE");
    click(0, 0);
    click(5, 0);
    key(32);
    EXPECT_FALSE(s.console.running);
    s.console.focusRequest = false;
    key(32);
    EXPECT_FALSE(s.console.running);
    EXPECT_TRUE(s.console.focusRequest);
}

TEST_F(ViewInput, TheCursorLiesOnTheDrawingPlaneThroughTheBaseAndOrthoKeepsTheLargestComponent)
{
    s.type("LINE");
    click(1, 1);  // the first point sets the base (1, 1, 0)
    frame(4, 2);
    ASSERT_TRUE(s.console.cursorValid);
    EXPECT_NEAR(s.console.cursor.x, 4.0, 1e-9);
    EXPECT_NEAR(s.console.cursor.y, 2.0, 1e-9);
    EXPECT_EQ(s.console.snapKind, -1);
    EXPECT_TRUE(s.view.trackingBaseValid);

    s.console.orthoOn = true;
    frame(4, 2);  // offset (3, 1, 0) becomes (3, 0, 0)
    EXPECT_NEAR(s.console.cursor.x, 4.0, 1e-9);
    EXPECT_NEAR(s.console.cursor.y, 1.0, 1e-9);

    s.console.orthoOn = false;
    ImGui::GetIO().KeyShift = true;  // Shift constrains like ortho
    frame(2, 5);
    ImGui::GetIO().KeyShift = false;
    EXPECT_NEAR(s.console.cursor.x, 1.0, 1e-9);
    EXPECT_NEAR(s.console.cursor.y, 5.0, 1e-9);

    key(27);
    frame(0, 0);
    EXPECT_FALSE(s.console.cursorValid);
    EXPECT_FALSE(s.view.trackingBaseValid);
}

TEST_F(ViewInput, ASnapWinsOverThePlaneAndOrthoDoesNotMoveIt)
{
    s.addLine({10, 10, 0}, {20, 10, 0});
    s.view.snapToPoints = true;
    s.console.orthoOn = true;
    s.type("LINE");
    click(0, 0);
    frame(10.2, 10.1);  // within 8 pixels of the end point
    ASSERT_TRUE(s.console.cursorValid);
    EXPECT_EQ(s.console.snapKind, 0);
    EXPECT_EQ(s.console.cursor, glm::dvec3(10, 10, 0));
}

TEST_F(ViewInput, OrthoOnAWorkPlaneTurnsToFifteenDegreeSteps)
{
    {
        std::lock_guard lock(s.vr.workPlanesMutex);
        WorkPlane plane;
        plane.name = "P";
        s.vr.workPlanes = {plane};  // the identity frame: the world XY plane as a work plane
        s.vr.activePlane = 0;
    }
    const double r = std::sqrt(10.0);
    const glm::dvec3 c = constrainDirection(s.ctx, {}, {3, 1, 0});  // 18.4 degrees turns to 15
    EXPECT_NEAR(glm::length(c), r, 1e-9);
    EXPECT_NEAR(std::atan2(c.y, c.x) * 180 / M_PI, 15.0, 1e-9);
    s.vr.activePlane = -1;
    EXPECT_EQ(constrainDirection(s.ctx, {}, {1, 1, 0}), glm::dvec3(1, 0, 0));  // x wins a tie
    EXPECT_EQ(constrainDirection(s.ctx, {}, {1, 2, 2}), glm::dvec3(0, 2, 0));  // z must be strictly largest
    EXPECT_EQ(constrainDirection(s.ctx, {}, {1, 2, 3}), glm::dvec3(0, 0, 3));
    EXPECT_EQ(constrainDirection(s.ctx, {10, 10, 5}, {11, 12, 5}), glm::dvec3(10, 12, 5));  // measured from the base
}

TEST_F(ViewInput, ADragIsNoClickAndARightClickEndsTheStep)
{
    s.type("LINE");
    frame(0, 0);
    ImGui::GetIO().MouseDown[0] = true;
    frame(0, 0);
    ImGui::GetIO().MouseDown[0] = false;
    frame(3, 0);  // released 30 pixels away: a drag
    EXPECT_EQ(s.console.running->request.hasBase, false);
    click(0, 0);
    click(2, 0);
    click(9, 9, 1);  // right click = Enter
    EXPECT_FALSE(s.console.running);
    EXPECT_EQ(s.entityCount(), 1u);
}

TEST_F(ViewInput, AClickTheViewUsedInThisFrameIsNotTakenAgain)
{
    s.type("LINE");
    frame(1, 1);
    ImGui::GetIO().MouseDown[0] = true;
    frame(1, 1);
    ImGui::GetIO().MouseDown[0] = false;
    s.view.leftClickUsedFrame = ImGui::GetFrameCount() + 1;  // the view takes the release itself
    frame(1, 1);
    EXPECT_FALSE(s.console.running->request.hasBase);
}

TEST_F(ViewInput, APendingRectangleAndTheReadoutAreDrawn)
{
    s.addLine({0, 0, 0}, {10, 0, 0});
    s.type("HIDE");
    ASSERT_TRUE(s.console.running);
    click(-20, 20);  // empty space: the first corner
    ASSERT_TRUE(s.console.cornerSet);
    s.console.dynOn = true;
    frame(20, -20);
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_TRUE(data);
    int vertices = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) vertices += data->CmdLists[i]->VtxBuffer.Size;
    EXPECT_GT(vertices, 20);
}

TEST_F(ViewInput, StatusSwitchesFlipAndSaveAndRightClickOpensTheSettings)
{
    auto drawBar = [&](ImVec2 mouse, bool left, bool right) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = left;
        io.MouseDown[1] = right;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 60));
        ImGui::Begin("Status");
        drawCadStatusToggles(s.console, s.ctx);
        ImGui::End();
        ImGui::Render();
    };
    // Find the ORTHO pill: the first item of the line.
    drawBar(ImVec2(-100, -100), false, false);
    ImGuiWindow* w = ImGui::FindWindowByName("Status");
    ASSERT_TRUE(w);
    const ImVec2 at(w->DC.CursorStartPos.x + 8, w->DC.CursorStartPos.y + 6);
    EXPECT_FALSE(s.console.orthoOn);
    drawBar(at, false, false);
    drawBar(at, true, false);
    drawBar(at, false, false);
    EXPECT_TRUE(s.console.orthoOn);
    CadConsole reread;
    ASSERT_TRUE(reread.loadSettings(s.console.settingsPath));
    EXPECT_TRUE(reread.orthoOn);

    drawBar(at, false, true);
    drawBar(at, false, false);
    EXPECT_TRUE(s.console.settingsOpen);
    EXPECT_TRUE(s.console.orthoOn);  // a right click does not switch
}

}  // namespace
}  // namespace zelt
