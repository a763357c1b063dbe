// The 3D view's keyboard commands and pies through the App: the camera maths of the numpad steps, the
// orthographic switch, the 3D cursor commands and a pie picked by direction in a headless frame.
#include "app/panels/floating/tool_windows.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "app/view/input/commands.h"
#include "app/view/tools/selection_tools.h"
#include "cloud/loaded_octree.h"
#include "support/headless_imgui.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

namespace zelt {
namespace {

// The camera's angles are in radians; the tests state them in degrees through this factor.
constexpr float kDegree = 3.14159265358979f / 180.0f;

TEST(StepCamera, PitchStopsAtTheVerticalAndDistanceStaysInItsRange)
{
    CameraSettings c;
    // PitchUp lowers the angle, so its stop is -90 degrees. The thirteen steps back must cover the
    // whole 180 degrees to reach the other stop, which holds for steps of about 14 degrees or
    // more.
    for (int i = 0; i < 7; ++i) stepCamera(c, CameraStep::PitchUp);
    EXPECT_NEAR(c.pitch, -90 * kDegree, 1e-5f);
    for (int i = 0; i < 13; ++i) stepCamera(c, CameraStep::PitchDown);
    EXPECT_NEAR(c.pitch, 90 * kDegree, 1e-5f);

    c = CameraSettings{};
    c.yaw = 10 * kDegree;
    c.pitch = 30 * kDegree;
    // OtherSide negates the pitch and adds half a turn to the yaw without wrapping it: 10 and 30
    // degrees become 190 and -30, then 370 and 30. Code that compares headings has to allow for
    // whole turns.
    stepCamera(c, CameraStep::OtherSide);
    EXPECT_NEAR(c.pitch, -30 * kDegree, 1e-5f);
    stepCamera(c, CameraStep::OtherSide);
    EXPECT_NEAR(c.yaw, 370 * kDegree, 1e-4f);  // the same heading, a turn further
    EXPECT_NEAR(c.pitch, 30 * kDegree, 1e-5f);
    // One step left takes 15 degrees off: 370 becomes 355.
    stepCamera(c, CameraStep::YawLeft);
    EXPECT_NEAR(c.yaw, 355 * kDegree, 1e-4f);

    // Closer multiplies the distance by 0.8, as 10 to 8 shows below. From 0.06 that would give
    // 0.048, so the lower limit of 0.05 takes over; going farther from 4500 ends at the upper
    // limit of 5000.
    c.orbitDistance = 0.06f;
    stepCamera(c, CameraStep::Closer);
    EXPECT_FLOAT_EQ(c.orbitDistance, 0.05f);
    c.orbitDistance = 4500.0f;
    stepCamera(c, CameraStep::Farther);
    EXPECT_FLOAT_EQ(c.orbitDistance, 5000.0f);
    c.orbitDistance = 10.0f;
    stepCamera(c, CameraStep::Closer);
    EXPECT_FLOAT_EQ(c.orbitDistance, 8.0f);
}

TEST(ToggleOrthographic, BackToPerspectiveThePointsGrowWhenCloseFromEightMetres)
{
    CameraSettings c;
    CloudDisplay d;
    // Starts away from 8, so the last check proves that the return to perspective sets the
    // distance.
    d.referenceDistance = 3.0f;
    toggleOrthographic(c, d);
    EXPECT_TRUE(c.orthographic);
    EXPECT_FALSE(d.biggerWhenClose);  // switching to orthographic leaves it
    toggleOrthographic(c, d);
    EXPECT_FALSE(c.orthographic);
    EXPECT_TRUE(d.biggerWhenClose);
    EXPECT_FLOAT_EQ(d.referenceDistance, 8.0f);
}

// Adds a current cloud to the App fixture, because the cursor commands do nothing without one. It
// holds no points and is not put in the list of loaded clouds, so the statistics test counts just
// the cloud it adds itself.
struct ToolWindowsApp : test::AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        auto cloud = std::make_shared<LoadedOctree>();
        // The centre and minimum differ on every axis, so a swapped axis or a forgotten offset
        // changes the coordinates the commands work out.
        cloud->centre[0] = 5, cloud->centre[1] = -3, cloud->centre[2] = 2;
        cloud->cloudMin[0] = 1000, cloud->cloudMin[1] = 2000, cloud->cloudMin[2] = 30;
        app->cloudList.current = cloud;
    }
};

TEST_F(ToolWindowsApp, CursorCommandsReportAndRefuseAsTheySay)
{
    ToolWindows& t = app->toolWindows;
    // These two refusals have to be tried before command 1, which places the cursor.
    t.cursorCommand(5);
    EXPECT_EQ(app->shared.statusText(), "Place the 3D cursor first (Shift+right-click)");
    t.cursorCommand(3);
    EXPECT_EQ(app->shared.statusText(), "Selection to cursor: place the 3D cursor first (Shift+right-click)");
    t.cursorCommand(1);
    EXPECT_EQ(app->shared.statusText(), "3D cursor to the world origin: 0.000, 0.000, 0.000");
    EXPECT_TRUE(app->view.cursorPlaced);

    // The view's centre as the cursor, then orbiting about it, leaves the orbit centre where it was.
    app->view.camera.orbitCentre = glm::vec3(1.5f, -2.0f, 4.25f);
    t.cursorCommand(6);
    // Finding the text at position 0 tests how the status begins and leaves out the coordinates
    // that follow.
    EXPECT_EQ(app->shared.statusText().rfind("3D cursor to the view's centre: ", 0), 0u) << app->shared.statusText();
    // Cleared so that command 5 has to bring the centre back from the cursor. An offset applied on
    // the way to the cursor but not on the way back would show in the three coordinates.
    app->view.camera.orbitCentre = glm::vec3(0.0f);
    t.cursorCommand(5);
    EXPECT_EQ(app->shared.statusText(), "The view orbits about the 3D cursor");
    EXPECT_NEAR(app->view.camera.orbitCentre.x, 1.5f, 1e-3f);
    EXPECT_NEAR(app->view.camera.orbitCentre.y, -2.0f, 1e-3f);
    EXPECT_NEAR(app->view.camera.orbitCentre.z, 4.25f, 1e-3f);
    EXPECT_TRUE(app->view.camera.framed);

    // Without a current cloud nothing happens and nothing is said.
    app->cloudList.current.reset();
    // A marker text: if the command reported anything, it would be overwritten.
    app->shared.setStatus("before");
    t.cursorCommand(1);
    EXPECT_EQ(app->shared.statusText(), "before");
}

TEST_F(ToolWindowsApp, PivotAndOrientationPiesMarkTheModeInForceAndSetIt)
{
    for (int kind : {4, 5}) {
        const auto items = app->toolWindows.pieItems(kind);
        int checked = 0;
        // Adds one for each item marked as in force. A sum of 0 would mean the current mode is
        // missing from the pie, 2 that the marks do not exclude each other.
        for (const auto& i : items) checked += i.checked;
        EXPECT_EQ(checked, 1) << kind;
    }
    auto pivot = app->toolWindows.pieItems(4);
    ASSERT_EQ(pivot.size(), 5u);
    EXPECT_EQ(pivot[3].label, "Median point");  // the fourth item sits straight up
    // Runs the item's action directly, without drawing the pie or clicking in it.
    pivot[3].action();
    EXPECT_EQ(app->document.console.xfPivot, 0);
    EXPECT_EQ(app->shared.statusText(), "Pivot: Median point");
    auto orient = app->toolWindows.pieItems(5);
    EXPECT_EQ(orient[3].label, "Work plane");
    EXPECT_EQ(app->toolWindows.pieItems(2).size(), 7u);  // the Snap pie's lower-right slot stays empty
}

TEST_F(ToolWindowsApp, AViewPieClickUpwardsTurnsTheViewToTopAndADeadZoneClickDoesNothing)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    // Runs one headless frame with the given mouse state. ImGui reports a click when the button
    // goes from up to down between frames, so a press needs a frame with the button up before it.
    auto frame = [&](ImVec2 mouse, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        app->toolWindows.drawPie();
        ImGui::Render();
    };
    const ImVec2 centre(800, 450);
    // Opened with no key, so the pie waits for a click rather than for a key's release.
    app->toolWindows.openPie(3, ui::Key::None, centre);
    // Five pixels across and five up is about 7 pixels from the centre.
    frame(ImVec2(centre.x + 5, centre.y - 5), false);
    frame(ImVec2(centre.x + 5, centre.y - 5), true);  // inside the dead zone
    EXPECT_EQ(app->toolWindows.pieKind, 0);
    EXPECT_EQ(app->shared.statusText(), "");
    // Releases the button, or the press on the second pie would not count as a new click.
    frame(centre, false);

    app->toolWindows.openPie(3, ui::Key::None, centre);
    // Screen y grows downwards, so subtracting 100 points straight up, where the fourth item sits.
    frame(ImVec2(centre.x, centre.y - 100), false);
    EXPECT_EQ(app->toolWindows.pieKind, 3);  // open until the click
    frame(ImVec2(centre.x, centre.y - 100), true);
    EXPECT_EQ(app->toolWindows.pieKind, 0);
    EXPECT_EQ(app->shared.statusText(), "Top view");
    EXPECT_NEAR(app->view.camera.pitch, 90 * kDegree, 1e-5f);
    ImGui::DestroyContext(ctx);
}

TEST_F(ToolWindowsApp, ViewKeysOpenTheirPieAtTheMouseUnlessAModifierOrAShapeToolHoldsThem)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    // One frame with the key down (pressed this frame) and the modifiers as given.
    auto press = [&](int glfwKey, bool ctrl, bool shift, bool alt) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.KeyCtrl = ctrl, io.KeyShift = shift, io.KeyAlt = alt;
        io.KeysDown[glfwKey] = true;
        ImGui::NewFrame();
        app->toolWindows.runViewCommand(ImVec2(300, 200), ImVec2(0, 0));
        ImGui::Render();
        io.KeysDown[glfwKey] = false;
        // A second frame with the key up lets the next call with the same key count as a fresh
        // press; pressing Alt+Z twice below depends on it.
        ImGui::NewFrame();
        ImGui::Render();
    };
    const struct {
        int key;
        bool ctrl, shift, alt, armed;
        int pie;
    } cases[] = {
        {GLFW_KEY_Z, false, false, false, false, 1},
        {GLFW_KEY_S, false, true, false, false, 2},
        {GLFW_KEY_GRAVE_ACCENT, false, false, false, false, 3},
        {GLFW_KEY_PERIOD, false, false, false, false, 4},
        {GLFW_KEY_COMMA, false, false, false, false, 5},
        {GLFW_KEY_S, false, false, false, false, 0},     // S alone is no pie key
        {GLFW_KEY_Z, true, false, false, false, 0},      // Ctrl holds the keys
        {GLFW_KEY_PERIOD, false, false, true, false, 0}, // so does Alt
        {GLFW_KEY_COMMA, false, false, false, true, 0},  // and an armed shape tool
    };
    for (const auto& c : cases) {
        // Closes the pie of the case before, so a key that opens nothing leaves 0 rather than an
        // old kind.
        app->toolWindows.pieKind = 0;
        app->viewTools.shapes.selectShape = c.armed ? kShapeBox : kShapeNone;
        press(c.key, c.ctrl, c.shift, c.alt);
        EXPECT_EQ(app->toolWindows.pieKind, c.pie) << c.key << " ctrl " << c.ctrl << " shift " << c.shift;
        if (c.pie) {
            // The pie opens at the mouse position that press passes in, (300, 200).
            EXPECT_EQ(app->toolWindows.pieCentre.x, 300.0f);
        }
    }
    // The last case left a shape tool armed, which would keep holding the view keys in the presses
    // below.
    app->viewTools.shapes.selectShape = kShapeNone;
    app->toolWindows.pieKind = 0;

    // Alt+Z twice: X-ray on, then off again, each said.
    press(GLFW_KEY_Z, false, false, true);
    EXPECT_TRUE(app->view.lines.xray);
    EXPECT_EQ(app->shared.statusText(), "X-ray on (Alt+Z)");
    press(GLFW_KEY_Z, false, false, true);
    EXPECT_FALSE(app->view.lines.xray);
    EXPECT_EQ(app->shared.statusText(), "X-ray off (Alt+Z)");
    // Numpad 5 to orthographic and back; Ctrl+Numpad 7 belongs to the panel keys without the Blender keymap.
    press(GLFW_KEY_KP_5, false, false, false);
    EXPECT_EQ(app->shared.statusText(), "Orthographic");
    press(GLFW_KEY_KP_5, false, false, false);
    EXPECT_EQ(app->shared.statusText(), "Perspective");
    // The status still reads Perspective from the press before, which shows that this one reported
    // nothing.
    press(GLFW_KEY_KP_7, true, false, false);
    EXPECT_EQ(app->shared.statusText(), "Perspective");
    app->document.console.blenderKeys = true;
    press(GLFW_KEY_KP_7, true, false, false);
    EXPECT_EQ(app->shared.statusText(), "Bottom view");
    ImGui::DestroyContext(ctx);
}

TEST_F(ToolWindowsApp, StatisticsCountTheDrawingAndTheLoadedCloudsWithNothingSelected)
{
    // Each count differs from the others, so a number printed on the wrong line fails. The
    // triangles are summed over both surfaces, 5 + 7 = 12, and 1,500,000 points are written as
    // 1.50 M.
    app->shared.faces.resize(3);
    app->shared.surfaces.resize(2);
    app->shared.surfaces[0].triangles.resize(5);
    app->shared.surfaces[1].triangles.resize(7);
    app->shared.dimensions.resize(4);
    app->shared.lines.resize(6);
    app->cloudList.clouds.emplace_back();
    app->cloudList.clouds.back().octree = std::make_shared<LoadedOctree>();
    app->cloudList.clouds.back().octree->points.resize(1500000);
    char text[512];
    app->toolWindows.statisticsText(text, sizeof text);
    EXPECT_STREQ(text,
                 "Objects    0\nPoints     0 / 0\nEntities   0\nLines      0 / 6\nFaces      0 / 3\n"
                 "Surfaces   0 / 2  (12 triangles)\nDimensions 4\nCloud      1.50 M points loaded");
}

}  // namespace
}  // namespace zelt
