#pragma once
// Turns of the project machinery as the frame loop runs them: each inside a frame of a headless UI, so its
// windows draw as they do in the program. Declare it before the App it drives, so the UI outlives the App.
#include "app/app.h"
#include "app/project/flow.h"
#include <imgui.h>
#include "support/headless_imgui.h"

#include <chrono>
#include <thread>

namespace zelt::test {

struct MachineryFrames {
    MachineryFrames() : ctx(createHeadlessImGui()) {}
    ~MachineryFrames() { ImGui::DestroyContext(ctx); }
    MachineryFrames(const MachineryFrames&) = delete;
    MachineryFrames& operator=(const MachineryFrames&) = delete;

    void turn(App& app)
    {
        ImGui::SetCurrentContext(ctx);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.project.projectMachinery();
        ImGui::Render();
    }
    // Turns until the running pack save has landed (at most about five seconds).
    void untilSaveLands(App& app)
    {
        for (int i = 0; i < 500 && app.project.packSave; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            turn(app);
        }
    }

    ImGuiContext* ctx = nullptr;
};

}  // namespace zelt::test
