// One UI frame of the shell (menu, dock space, every panel tab) in a headless ImGui context, and the dock
// layout's text form: the per-frame cost the idle loop pays ten times a second.
#include "app/app.h"
#include "app/panels/host.h"
#include "core/checksum.h"
#include "ui/dock_layout.h"
#include "ui/draw_data_hash.h"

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

// The idle-frame check on the shell's draw data: the word-wide hash the frame loop uses, and beside it a
// byte-at-a-time FNV-1a over the same vertex and index bytes (how the check used to be made).
template <bool wordWide>
void drawDataCheck(benchmark::State& state)
{
    ImGuiContext* ctx = zelt::test::createHeadlessImGui();
    auto app = std::make_unique<zelt::App>();
    for (int i = 0; i < 3; ++i) {
        ImGui::GetIO().DeltaTime = 0.1f;
        ImGui::NewFrame();
        app->panelHost.uiFrame();
        ImGui::Render();
    }
    const ImDrawData* d = ImGui::GetDrawData();
    for (auto _ : state) {
        std::uint64_t h = zelt::kFnv1a64Start;
        if constexpr (wordWide) {
            h = zelt::ui::drawDataHash(d);
        } else {
            for (int n = 0; n < d->CmdListsCount; ++n) {
                const ImDrawList* l = d->CmdLists[n];
                h = zelt::fnv1a64(l->VtxBuffer.Data, std::size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert), h);
                h = zelt::fnv1a64(l->IdxBuffer.Data, std::size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx), h);
            }
        }
        benchmark::DoNotOptimize(h);
    }
    state.counters["vertices"] = d->TotalVtxCount;
    ImGui::DestroyContext(ctx);
}
void BM_DrawDataHashBytewise(benchmark::State& state) { drawDataCheck<false>(state); }
void BM_DrawDataHash(benchmark::State& state) { drawDataCheck<true>(state); }
BENCHMARK(BM_DrawDataHashBytewise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawDataHash)->Unit(benchmark::kMicrosecond);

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
