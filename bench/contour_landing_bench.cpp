// What a river survey's contours cost the frame that meets them, on the test device (lavapipe here), side by side
// in one run: a set of 1.55 M vertices (7,850 lines of 100 points, about the survey's) sent to the graphics card in
// one call, as before, beside the longest of the calls that now send it a part a frame; and the project document
// made on the UI thread with the set's packed record, as before, beside the document made without it (the save's
// thread puts the record in).
// Figures (RelWithDebInfo, lavapipe on 15 shared cores, load 65-75, two runs): the set in one call 63-112 ms,
// a part a call 9.7-11.2 ms at most over 6 calls; the document with the set's 2.2 MB record 58-60 ms, without it
// 0.04 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "project/project_document.h"
#include "render/cloud_buffers.h"
#include "render/gpu_allocator.h"
#include "scene/contour_lines.h"
#include "scene/vr_shared.h"
#include "support/vk_test_context.h"

namespace {

using namespace zelt;

std::shared_ptr<ContourLines> surveySizedSet()
{
    auto set = std::make_shared<ContourLines>();
    set->origin = {500000, 4000000, 100};
    for (std::uint32_t line = 0; line < 7850; ++line) {
        ContourLine l;
        l.first = std::uint32_t(set->points.size());
        l.count = 100;
        l.elevation = float(line % 50);
        l.major = line % 5 == 0;
        for (std::uint32_t i = 0; i < 100; ++i) {
            // Steps of a few decimetres with millimetre noise, as traced lines have: the packed record does not
            // shrink to nothing.
            const std::uint32_t noise = (line * 100 + i) * 2654435761u >> 20;
            set->points.push_back({float(line) * 0.5f + float(i) * 0.3f + float(noise % 1000) * 0.001f,
                                   float(std::sin(line + i * 0.1)) * 40 + float(noise / 1000 % 1000) * 0.001f});
        }
        set->lines.push_back(l);
    }
    return set;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Arg 0: the whole set in one call; 1: a part a call, at the program's default part. Reports the longest call.
void BM_ContourUpload(benchmark::State& state)
{
    test::VkTestContext vk;
    gpu::Allocator allocator;
    std::string error;
    if (!vk.ok() || !allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const std::shared_ptr<ContourLines> set = surveySizedSet();
    double longest = 0, calls = 0;
    {
        CloudUploader uploader;
        uploader.init({vk.device(), &allocator,
                       [&](const std::function<void(VkCommandBuffer)>& f) { vk.submitAndWait(f); }});
        if (state.range(0) == 0) uploader.maxContourVerticesPerStep = std::uint64_t(1) << 40;
        VrShared shared;
        for (auto _ : state) {
            shared.setContourLines(set);
            do {
                const auto start = std::chrono::steady_clock::now();
                uploader.uploadContours(shared);
                longest = std::max(longest, msSince(start));
                ++calls;
            } while (uploader.contoursPending());
        }
        uploader.shutdown();
    }
    allocator.shutdown();
    state.counters["longest_call_ms"] = longest;
    state.counters["calls_per_set"] = calls / double(state.iterations());
}
BENCHMARK(BM_ContourUpload)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// Arg 0: the document with the set's record; 1: without it, as the save's start makes it now.
void BM_SaveDocumentOnTheUiThread(benchmark::State& state)
{
    VrShared shared;
    shared.setContourLines(surveySizedSet());
    ProjectSaveInputs inputs;
    inputs.projectPath = "/tmp/river.zelta";
    LaterContours later;
    if (state.range(0) == 1) inputs.laterContours = &later;
    std::string document;
    for (auto _ : state) benchmark::DoNotOptimize(saveProjectJson(document, shared, inputs).size());
    state.counters["document_MB"] = double(document.size()) / 1e6;
}
BENCHMARK(BM_SaveDocumentOnTheUiThread)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
