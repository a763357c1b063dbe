/*
 * Turns one UI frame of mouse and key state into the fly inputs the VR session shares.
 * mirrorFlyLook gathers the state from ImGui and GLFW, and mirrorFlyStep alone writes it out, so
 * the step needs neither a window nor an ImGui context. Both do nothing while mirrorNavOn is zero,
 * and here it is only ever cleared.
 */
#include "app/vr/mirror_fly.h"

#include "app/app.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include "ui/keys.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

namespace zelt {

void mirrorFlyStep(VrShared& shared, const MirrorFlyInput& in)
{
    if (!shared.mirrorNavOn.load()) return;
    if (in.leave) {
        shared.mirrorNavOn.store(0);
        shared.mirrorNavForward.store(0);
        shared.mirrorNavRight.store(0);
        shared.mirrorNavUp.store(0);
        shared.mirrorNavSpeed.store(1.0f);
        return;
    }
    shared.mirrorNavYaw.store(shared.mirrorNavYaw.load() + in.dx * 0.0022f);
    // Yaw runs on without a bound, while pitch stops at 1.48 either way: from 1.40, a move of 100
    // pixels adds 0.22 and ends at 1.48.
    shared.mirrorNavPitch.store(std::clamp(shared.mirrorNavPitch.load() + in.dy * 0.0022f, -1.48f, 1.48f));
    shared.mirrorNavForward.store(in.forward);
    shared.mirrorNavRight.store(in.right);
    shared.mirrorNavUp.store(in.up);
    shared.mirrorNavSpeed.store(in.slow ? 0.3f : 1.0f);
}

void VrBridge::mirrorFlyLook(bool viewInFirstPerson)
{
    if (!app.shared.mirrorNavOn.load() || !ImGui::GetCurrentContext()) return;
    const ImGuiIO& io = ImGui::GetIO();
    MirrorFlyInput in;
    in.dx = io.MouseDelta.x;
    in.dy = io.MouseDelta.y;
    if (!io.WantTextInput) {
        in.forward = ui::keyAxisValue(ui::Key::W) - ui::keyAxisValue(ui::Key::S);
        in.right = ui::keyAxisValue(ui::Key::D) - ui::keyAxisValue(ui::Key::A);
        in.up = ui::keyAxisValue(ui::Key::E) - ui::keyAxisValue(ui::Key::Q);
    }
    in.slow = io.KeyShift;
    // Without a window there is no focus to lose, so that case counts as focused and does not end
    // the flight.
    const bool focused = !app.window || glfwGetWindowAttrib(app.window, GLFW_FOCUSED) != 0;
    in.leave = viewInFirstPerson || ui::isKeyPressed(ui::Key::Escape) ||
               ImGui::IsMouseClicked(ImGuiMouseButton_Right) || !focused;
    mirrorFlyStep(app.shared, in);
}

}  // namespace zelt
