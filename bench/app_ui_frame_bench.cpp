// One UI frame of the shell (menu, dock space, every panel tab) in a headless ImGui context, and the dock
// layout's text form: the per-frame cost the idle loop pays ten times a second.
#include "app/app.h"
#include "ui/dock_layout.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "support/headless_imgui.h"

namespace {

void BM_ShellUiFrame(benchmark::State& state)
{
    ImGuiContext* ctx = zelt::test::createHeadlessImGui();
    ImGuiIO& io = ImGui::GetIO();
    auto app = std::make_unique<zelt::App>();
    for (auto _ : state) {
        io.DeltaTime = 0.1f;
        ImGui::NewFrame();
        app->panelHost.uiFrame();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_ShellUiFrame)->Unit(benchmark::kMicrosecond);

void BM_DockLayoutRoundTrip(benchmark::State& state)
{
    zelt::ui::DockLayout layout = zelt::ui::DockLayout::makeDefault();
    for (auto _ : state) {
        auto lines = zelt::ui::dockLayoutLines(layout);
        zelt::ui::DockLayout back;
        std::string error;
        benchmark::DoNotOptimize(zelt::ui::parseDockLayoutLines(lines, back, error));
    }
}
BENCHMARK(BM_DockLayoutRoundTrip);

}  // namespace
