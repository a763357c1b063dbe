// A new cloud's landing and the project save it starts: a pack that names a cube LAS without its octree is
// opened, the program builds the octree in a work folder, lands the cloud and saves it into the pack in the
// frames that follow, as it does for a cloud a tool made (Height grid, Surface to cloud, Merge). The longest
// time between two frames is read from outside, over the automation socket, from the first frame until the
// save's report; beside it the program's own landing line and how long the save took.
// Needs a display (DISPLAY, else a private Xvfb); skips without one. Run it alone or under the window tests' lock
// (tests/support/private_session.sh): the program opens the shared automation socket.
// The first case is a project of the new cloud alone; the second holds a 20 M-point cloud (13.9 M points in the
// picture) beside it, as the river survey's project holds the survey beside its height grid.
// Figures (lavapipe on 15 shared cores, load 17-18, the two builds one after the other):
// - the thumbnail drawn at once at the save's start, on the UI thread: 0 + 8 M: longest gap 523 ms, save 0.29 s;
//   20 + 8 M: longest gap 2,602 ms, the landing frame ("longest frame gap 2614 ms (the landing frame)"), save
//   3.38 s.
// - the thumbnail drawn over the frames after the save's start while its thread writes the clouds: 0 + 8 M:
//   258 ms, save 0.55 s; 20 + 8 M: 468 ms, save 8.30 s (the save waits for the picture, about 60 frames).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "app/automation_client.h"
#include "app/project_pack.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/octree/octree_source.h"
#include "bench_window_program.h"

namespace {

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The figure after `pattern` (one group) in the first line of `text` holding it; -1 when there is none.
double figureIn(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stod(m[1]) : -1;
}

// The longest time between two frame numbers the program answered with, polled until `stop`; -1 when it never
// answered.
class FrameGapWatch {
public:
    void start()
    {
        thread_ = std::thread([this] {
            zelt::platform::PipeConnection pipe;
            std::string error;
            if (!zelt::platform::connectPipe(zelt::links::kAutomationPipeName, 20000, pipe, error)) return;
            int last = -1;
            auto lastAt = std::chrono::steady_clock::now();
            while (!stop_.load()) {
                const int frame = zelt::test::frameNumber(pipe);
                const auto now = std::chrono::steady_clock::now();
                if (frame < 0) break;
                if (frame != last) {
                    if (last >= 0) longest_ = std::max(longest_, msBetween(lastAt, now));
                    last = frame;
                    lastAt = now;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    double finish()
    {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        return longest_;
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    double longest_ = -1;
};

// A pack that holds the cube `held` (its octree packed in, as a saved project keeps its survey) and names the
// cube `named` without an octree; the error text when a step failed.
std::string writeHoldingAndNamingPack(const std::filesystem::path& held, std::uint64_t heldPoints,
                                      const std::filesystem::path& named, std::uint64_t namedPoints,
                                      const std::filesystem::path& pack)
{
    std::string error;
    if (!zelt::test::writeCubeLas(held, heldPoints, &error) || !zelt::test::writeCubeLas(named, namedPoints, &error))
        return error.empty() ? "a cube was not written" : error;
    zelt::OctreeBuildOptions options;
    const std::string octree = zelt::utf8Of(zelt::octreePathFor(held));
    if (!zelt::buildOctree(zelt::utf8Of(held), octree, &options, nullptr, &error))
        return error.empty() ? "the held cube's octree was not built" : error;
    const std::vector<std::string> clouds = {held.string(), named.string()};
    zelt::VrShared scene;
    zelt::ProjectSaveInputs in;
    in.projectPath = pack.string();
    in.cloudPaths = &clouds;
    zelt::PackSaveRequest request;
    request.path = pack.string();
    zelt::saveProjectJson(request.document, scene, in);
    zelt::PackSaveCloud c;
    c.name = held.string();
    c.source = zelt::OctreeSource::forFolder(octree);
    c.unchanged = true;
    request.clouds.push_back(std::move(c));
    zelt::PackSaveResult result;
    zelt::PackSaveProgress progress;
    if (!zelt::packSaveWorker(request, result, progress)) return result.error.empty() ? "the pack was not saved" : result.error;
    std::error_code ec;
    std::filesystem::remove_all(octree, ec);  // the held cloud opens from the pack
    return {};
}

void BM_NewCloudsLandingAndTheSaveAfterIt(benchmark::State& state)
{
    zelt::test::TestDisplay display;
    if (!zelt::bench::haveWindowDisplay(state, display)) return;
    zelt::test::TempDir dir;
    const auto held = dir / "survey.las", las = dir / "cube.las", pack = dir / "site.zelta";
    const std::uint64_t heldPoints = std::uint64_t(state.range(0)) * 1000000;
    const std::uint64_t points = std::uint64_t(state.range(1)) * 1000000;
    const std::string error = heldPoints > 0 ? writeHoldingAndNamingPack(held, heldPoints, las, points, pack)
                                             : zelt::test::writeCubeAndNamingPack(las, points, pack);
    if (zelt::bench::skippedOn(state, "the project was not made", error)) return;
    for (auto _ : state) {
        zelt::bench::WindowProgram program;
        if (!program.start(state, display, {pack.string()}, "[app] first frame presented", "the program did not start"))
            return;
        zelt::test::AppProcess& app = program.app;
        FrameGapWatch watch;
        watch.start();
        const bool saved = app.waitForText("[project] Project saved: site.zelta");
        app.settleFrames();
        const double longest = watch.finish();
        if (!saved) {
            state.SkipWithError("the new cloud was not saved into the project");
            return;
        }
        const std::string text = app.stderrText();
        for (const char* marker : {"[cloud] landing: ", "[project] pack save landed"})
            if (const std::size_t at = text.find(marker); at != std::string::npos)
                std::fprintf(stderr, "%s\n", text.substr(at, text.find('\n', at) - at).c_str());
        state.SetIterationTime(longest / 1000.0);
        state.counters["longest_gap_ms"] = longest;
        state.counters["landing_line_gap_ms"] = figureIn(text, R"(\[cloud\] landing: [^\n]*longest frame gap ([0-9]+) ms)");
        state.counters["save_s"] = figureIn(text, R"(pack save landed: [0-9]+ bytes in ([0-9.]+) s)");
        program.end();
    }
}
BENCHMARK(BM_NewCloudsLandingAndTheSaveAfterIt)->Args({0, 8})->Args({20, 8})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
