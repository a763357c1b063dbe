// Per-frame cost of the UI item registry and the snapshot publication with 2,000 items on screen.
#include "links/automation_snapshot.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "support/headless_imgui.h"

#include <string>

namespace {

void BM_RegistryFrameWith2000Items(benchmark::State& state)
{
    ImGuiContext* ctx = zelt::test::createHeadlessImGui();
    ImGuiIO& io = ImGui::GetIO();
    const bool armed = state.range(0) != 0;
    if (armed) zelt::links::armAutomationRegistry(ctx, nullptr);
    std::string labels[2000];
    for (int i = 0; i < 2000; ++i) labels[i] = "Item " + std::to_string(i);
    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(1500, 850));
        ImGui::Begin("Many");
        for (int i = 0; i < 2000; ++i) ImGui::Button(labels[i].c_str());
        ImGui::End();
        ImGui::Render();
        if (armed) zelt::links::publishAutomationSnapshot();
    }
    if (armed) zelt::links::disarmAutomationRegistry();
    ImGui::DestroyContext(ctx);
}
// 0: the frame alone; 1: with the registry and publication (the difference is the registry's cost).
BENCHMARK(BM_RegistryFrameWith2000Items)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
