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
// The third case runs the height grid on a project that holds a 20 M-point survey (all of it in the picture):
// 13.8 M points land beside it and the save writes both. Figures (load 80-120, the two builds alternated, three
// runs each):
// - the thumbnail's capture cut into steps of a quarter of the picture floor (the upload it held back counted as
//   an upload step) and drawing the rest at once after 240 steps: longest gap 5,154 / 4,767 / 3,151 ms
//   ("longest frame gap 4226 ms (frame 241 after the landing)"), save 16.6 / 16.0 / 12.4 s.
// - its steps at the floor, over as many frames as its points take (only a capture a change keeps starting again
//   draws the rest at once): 405 / 458 / 426 ms, save 9.3 / 9.6 / 8.7 s.
//   The first two cases, once each in the same way: 0 + 8 M 348 ms before, 483 ms after (save 2.3 s, 2.0 s);
//   20 + 8 M 322 ms before, 412 ms after (save 9.3 s, 6.0 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/project_pack.h"
#include "cloud/formats/las_writer.h"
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

// A pack that holds the cloud `held` (its octree packed in, as a saved project keeps its survey) and names the
// clouds `named` without an octree; the error text when a step failed.
std::string writeHoldingPack(const std::filesystem::path& held, const std::vector<std::filesystem::path>& named,
                             const std::filesystem::path& pack)
{
    std::string error;
    zelt::OctreeBuildOptions options;
    const std::string octree = zelt::utf8Of(zelt::octreePathFor(held));
    if (!zelt::buildOctree(zelt::utf8Of(held), octree, &options, nullptr, &error))
        return error.empty() ? "the held cloud's octree was not built" : error;
    std::vector<std::string> clouds = {held.string()};
    for (const auto& n : named) clouds.push_back(n.string());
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

// A river survey's ground as a height grid sees it: `points` points of class 2 over `side` x `side` m of gently
// rolling land; the error text when it was not written.
std::string writeGroundLas(const std::filesystem::path& las, std::uint64_t points, double side)
{
    zelt::LasFileSink sink("save landing bench");
    std::string error;
    if (!sink.open(las, false, &error)) return error;
    sink.setOffset(500000, 4000000, 0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, side), noise(-0.05, 0.05);
    for (std::uint64_t i = 0; i < points; ++i) {
        zelt::LasPointIn p;
        const double x = u(rng), y = u(rng);
        p.x = 500000 + x;
        p.y = 4000000 + y;
        p.z = 120 + 6 * std::sin(x / 90) * std::cos(y / 130) + 0.004 * x + noise(rng);
        p.classification = 2;
        p.red = p.green = p.blue = std::uint16_t(20000 + (i % 97) * 200);
        sink.add(p);
    }
    return sink.commit() == zelt::LasFileSink::Commit::ok ? std::string() : "the ground was not written";
}

// The lines the program wrote for the landing and the save, copied to this program's standard error, and the
// figures beside the longest gap read from outside.
void reportLandingAndSave(benchmark::State& state, const std::string& text, double longest)
{
    for (const char* marker : {"[cloud] landing: ", "[project] pack save landed"})
        if (const std::size_t at = text.find(marker); at != std::string::npos)
            std::fprintf(stderr, "%s\n", text.substr(at, text.find('\n', at) - at).c_str());
    state.SetIterationTime(longest / 1000.0);
    state.counters["longest_gap_ms"] = longest;
    state.counters["landing_line_gap_ms"] = figureIn(text, R"(\[cloud\] landing: [^\n]*longest frame gap ([0-9]+) ms)");
    state.counters["save_s"] = figureIn(text, R"(pack save landed: [0-9]+ bytes in ([0-9.]+) s)");
}

void BM_NewCloudsLandingAndTheSaveAfterIt(benchmark::State& state)
{
    zelt::test::TestDisplay display;
    if (!zelt::bench::haveWindowDisplay(state, display)) return;
    zelt::test::TempDir dir;
    const auto held = dir / "survey.las", las = dir / "cube.las", pack = dir / "site.zelta";
    const std::uint64_t heldPoints = std::uint64_t(state.range(0)) * 1000000;
    const std::uint64_t points = std::uint64_t(state.range(1)) * 1000000;
    std::string error;
    if (heldPoints == 0) error = zelt::test::writeCubeAndNamingPack(las, points, pack);
    else if (!zelt::test::writeCubeLas(held, heldPoints, &error) || !zelt::test::writeCubeLas(las, points, &error))
        error = error.empty() ? "a cube was not written" : error;
    else error = writeHoldingPack(held, {las}, pack);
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
        reportLandingAndSave(state, app.stderrText(), longest);
        program.end();
    }
}
BENCHMARK(BM_NewCloudsLandingAndTheSaveAfterIt)->Args({0, 8})->Args({20, 8})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The height grid run on a project that holds a big survey: its new cloud lands beside the survey and the
// project is saved with it. The tool is started as the assistant starts it (the same job as the Beta tools
// panel's button); the longest gap is read from the tool's start until the save's report.
void BM_HeightGridLandingAndTheSaveAfterIt(benchmark::State& state)
{
    zelt::test::TestDisplay display;
    if (!zelt::bench::haveWindowDisplay(state, display)) return;
    zelt::test::TempDir dir;
    const auto survey = dir / "survey.las", pack = dir / "site.zelta";
    // At the default 0.25 m spacing (16 cells a square metre) the grid keeps the cells some point fell in: of C cells
    // under P points spread at random, C (1 - exp(-P / C)). The side is chosen so that they are about the grid's size.
    const double points = double(state.range(0)) * 1e6, grid = double(state.range(1)) * 1e6;
    double cells = grid;
    while (cells * (1 - std::exp(-points / cells)) < grid) cells *= 1.01;
    std::string error = writeGroundLas(survey, std::uint64_t(points), std::sqrt(cells / 16));
    if (error.empty()) error = writeHoldingPack(survey, {}, pack);
    if (zelt::bench::skippedOn(state, "the project was not made", error)) return;
    for (auto _ : state) {
        zelt::bench::WindowProgram program;
        if (!program.start(state, display, {pack.string()}, "[project] " + pack.string() + ": landed",
                           "the program did not start", zelt::test::assistantLinkEnv("zelta_save_landing_bench")))
            return;
        zelt::test::AppProcess& app = program.app;
        if (!app.waitForText("[cloud] " + survey.string() + ": Loaded ") || !app.settleFrames()) {
            state.SkipWithError("the survey did not load");
            return;
        }
        // The program refuses the tool while the survey's load or the save after it is still finishing: it is asked
        // again, as a user would.
        JsonValue answer;
        for (int attempt = 0; attempt < 1200; ++attempt) {
            answer = zelt::test::callAssistantToolResult("zelta_run_tool", R"({"tool":"height_grid"})");
            if (!answer.get("isError").boolValue && zelt::test::resultText(answer).get("started").boolValue) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FrameGapWatch watch;
        watch.start();
        // The program saves the project once after the survey has landed; that save has reported by now (the tool
        // waits for it), and the grid's own is seconds away.
        const std::size_t from = app.stderrText().size();
        if (answer.get("isError").boolValue || !zelt::test::resultText(answer).get("started").boolValue) {
            watch.finish();
            const std::string said = answer.get("content").at(std::uint64_t(0)).get("text").asString();
            state.SkipWithError(("the height grid did not start: " + said).c_str());
            return;
        }
        const bool saved = app.waitForText("[project] Project saved: site.zelta", from);
        app.settleFrames();
        const double longest = watch.finish();
        if (!saved) {
            state.SkipWithError("the height grid's cloud was not saved into the project");
            return;
        }
        // From the grid's own open line (how many points landed) on: the survey's landing may end after `from`.
        std::string text = app.stderrText().substr(from);
        const std::size_t at = text.find("_height.las: Loaded ");
        if (at != std::string::npos) {
            text.erase(0, text.rfind('\n', at) + 1);
            std::fprintf(stderr, "%s\n", text.substr(0, text.find('\n')).c_str());
        }
        state.counters["grid_points"] = figureIn(text, R"(_height\.las: Loaded ([0-9]+) points)");
        reportLandingAndSave(state, text, longest);
        program.end();
    }
}
BENCHMARK(BM_HeightGridLandingAndTheSaveAfterIt)->Args({20, 14})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
