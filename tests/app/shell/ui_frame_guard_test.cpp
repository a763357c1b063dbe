// A lock failure inside the UI frame ends that frame cleanly: the windows it left open are closed, Render works,
// the status line says what happened and the next frame runs as usual.
#include "app/shell/ui_frame_guard.h"
#include <imgui.h>

#include "scene/vr_shared.h"
#include "support/headless_imgui.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace zelt {
namespace {

TEST(UiFrameGuard, ALockThatCannotBeTakenEndsTheFrameNotTheProgram)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    VrShared shared;
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    const bool finished = runGuardedUiFrame(
        [] {
            ImGui::Begin("half drawn");
            ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        },
        shared);
    EXPECT_FALSE(finished);
    ImGui::Render();  // would assert on the open window without the recovery
    EXPECT_NE(shared.statusText().find("This frame stopped early: "), std::string::npos) << shared.statusText();

    ImGui::NewFrame();
    EXPECT_TRUE(runGuardedUiFrame([] { ImGui::Begin("whole"); ImGui::End(); }, shared));
    ImGui::Render();
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt
