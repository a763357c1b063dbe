// The VR mirror's mouse-look flight: a left click on the picture hands the mouse to the headset, W D E move
// it, Shift slows it, the mouse turns it, and a right click, Escape or a 3D view in first person hands it back.
#include "app/app.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "app/app_fixture.h"
#include "app/vr/mirror_fly.h"
#include "support/headless_imgui.h"

#include <gtest/gtest.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

namespace zelt {
namespace {

// Calls mirrorFlyStep on a bare VrShared, with no app or ImGui behind it. One MirrorFlyInput
// serves all three steps, so forward = 1 carries over from the first.
TEST(MirrorFly, TurnsMovesAndLeavesWithItsInputsReset)
{
    VrShared shared;
    MirrorFlyInput in;
    in.forward = 1;
    mirrorFlyStep(shared, in);
    EXPECT_EQ(shared.mirrorNavForward.load(), 0.0f) << "nothing while the mirror does not hold the mouse";
    shared.mirrorNavOn.store(1);
    // A dx of 100 turns the yaw by 0.22, or 0.0022 per unit; a dy of 1000 at that rate would be
    // 2.2, so the pitch meets its limit.
    in.dx = 100, in.dy = 1000, in.right = -1, in.up = 1, in.slow = true;
    mirrorFlyStep(shared, in);
    EXPECT_FLOAT_EQ(shared.mirrorNavYaw.load(), 0.22f);
    EXPECT_FLOAT_EQ(shared.mirrorNavPitch.load(), 1.48f) << "the pitch stays within 1.48";
    EXPECT_EQ(shared.mirrorNavForward.load(), 1.0f);
    EXPECT_EQ(shared.mirrorNavRight.load(), -1.0f);
    EXPECT_EQ(shared.mirrorNavUp.load(), 1.0f);
    EXPECT_FLOAT_EQ(shared.mirrorNavSpeed.load(), 0.3f);
    // The movement inputs are still set here, so the zero below shows that leaving overrides them.
    // Speed goes back to 1, its unslowed value, not to 0.
    in.leave = true;
    mirrorFlyStep(shared, in);
    EXPECT_EQ(shared.mirrorNavOn.load(), 0);
    EXPECT_EQ(shared.mirrorNavForward.load(), 0.0f);
    EXPECT_EQ(shared.mirrorNavSpeed.load(), 1.0f);
}

struct MirrorFlyApp : test::AppFixture {
    ImGuiContext* ctx = nullptr;
    void SetUp() override
    {
        AppFixture::SetUp();
        ctx = test::createHeadlessImGui();
    }
    void TearDown() override
    {
        ImGui::DestroyContext(ctx);
        AppFixture::TearDown();
    }
    // Input is set ahead of NewFrame because ImGui works out clicks there, by comparing the button
    // state with the previous frame's.
    void frame(const std::function<void()>& before)
    {
        before();
        ImGui::NewFrame();
        app->vr.mirrorFlyLook(firstPerson);
        ImGui::EndFrame();
    }
    bool firstPerson = false;
};

TEST_F(MirrorFlyApp, WFliesUntilARightClickAndAFirstPersonViewReleasesTheMouse)
{
    app->shared.mirrorNavOn.store(1);
    // KeysDown keeps its value between frames, so W stays held until a later frame clears it.
    frame([] { ImGui::GetIO().KeysDown[GLFW_KEY_W] = true; });
    EXPECT_EQ(app->shared.mirrorNavForward.load(), 1.0f);
    frame([] {
        ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
        ImGui::GetIO().MouseDown[ImGuiMouseButton_Right] = true;
    });
    EXPECT_EQ(app->shared.mirrorNavOn.load(), 0) << "a right click hands the mouse back";
    EXPECT_EQ(app->shared.mirrorNavForward.load(), 0.0f);
    // With W and the button both up, firstPerson is the only input left to end the second flight.
    frame([] { ImGui::GetIO().MouseDown[ImGuiMouseButton_Right] = false; });

    app->shared.mirrorNavOn.store(1);
    firstPerson = true;
    frame([] {});
    EXPECT_EQ(app->shared.mirrorNavOn.load(), 0) << "entering first person in a 3D view releases it too";
}

}  // namespace
}  // namespace zelt
