// The project machinery's turn in an idle frame (no job, no request, no window): what every frame pays, and
// the heap allocations it makes, which must be none.
#include "app/app.h"
#include "app/project/flow.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/headless_imgui.h"

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}  // namespace

// Kept out of line, all three: with the frees inlined into a caller, g++ 12 pairs them with the call to operator
// new and warns of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void BM_IdleProjectMachinery(benchmark::State& state)
{
    ImGuiContext* ctx = zelt::test::createHeadlessImGui();
    auto app = std::make_unique<zelt::App>();
    // The first turns make the load holder and take the recent lists' stamps.
    for (int i = 0; i < 3; ++i) {
        ImGui::GetIO().DeltaTime = 0.1f;
        ImGui::NewFrame();
        app->project.projectMachinery();
        ImGui::Render();
    }
    std::uint64_t allocations = 0, turns = 0;
    for (auto _ : state) {
        ImGui::GetIO().DeltaTime = 0.1f;
        ImGui::NewFrame();
        app->project.jobProgress.clear();
        const std::uint64_t before = gAllocations.load();
        app->project.projectMachinery();
        allocations += gAllocations.load() - before;
        ++turns;
        ImGui::Render();
        benchmark::DoNotOptimize(app->project.jobProgress.size());
    }
    state.counters["allocations_per_turn"] = double(allocations) / double(turns ? turns : 1);
    if (allocations != 0) state.SkipWithError("the idle machinery allocated");
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_IdleProjectMachinery)->Unit(benchmark::kMicrosecond);

}  // namespace
