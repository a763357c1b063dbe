// A project cloud of 20 M points landing with a line that turns and moves it, hides its flat points and colours
// it by height: the whole of addLoadedCloud, which runs on the UI thread, and each of its three point loops
// alone on the same cloud. The cloud is made in memory (the faces of a cube, a third of its points level), so
// only the landing is timed. A second plain cloud's landing adds the move into the first cloud's frame.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/clouds/files/state_line.h"
#include "cloud/cloud_bake.h"
#include "cloud/colour_modes.h"
#include "cloud/loaded_octree.h"
#include "cloud/point_filters.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

using namespace zelt;

constexpr std::size_t kPoints = 20000000;
constexpr const char* kPath = "/bench/line.las";

// Points on the six faces of a 100 m cube, each with its face's normal and a colour from its place.
const LoadedOctree& faceCube()
{
    static const LoadedOctree cube = [] {
        LoadedOctree c;
        c.points.resize(kPoints);
        c.normals.resize(kPoints);
        std::uint64_t state = 88172645463325252ull;
        auto next = [&] {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            return float(state >> 40) / float(1 << 24) * 100.0f;
        };
        static const std::int8_t faces[6][3] = {{0, 0, 127}, {0, 0, -127}, {127, 0, 0}, {-127, 0, 0}, {0, 127, 0}, {0, -127, 0}};
        for (std::size_t i = 0; i < kPoints; ++i) {
            const int f = int(i % 6);
            float p[3] = {next(), next(), next()};
            for (int a = 0; a < 3; ++a)
                if (faces[f][a] != 0) p[a] = faces[f][a] > 0 ? 100.0f : 0.0f;
            c.points[i] = OctPoint{p[0], p[1], p[2], std::uint8_t(p[0]), std::uint8_t(p[1]), std::uint8_t(p[2]), 0};
            c.normals[i] = OctNormal{faces[f][0], faces[f][1], faces[f][2], 1};
        }
        c.boundsMax[0] = c.boundsMax[1] = c.boundsMax[2] = 100.0f;
        c.cloudMin[0] = 1000, c.cloudMin[1] = 2000, c.cloudMin[2] = 300;
        c.filePoints = kPoints;
        return c;
    }();
    return cube;
}

struct Landing {
    test::TempDir dir;
    std::unique_ptr<App> app;
    Landing()
    {
        platform::overrideSettingsDir(dir.path());
        app = std::make_unique<App>();
    }
    ~Landing()
    {
        app.reset();
        platform::overrideSettingsDir({});
    }
    void waitLine()
    {
        CloudSlot placed;
        placed.sourcePath = kPath;
        placed.position[0] = 3, placed.position[2] = 7;
        placed.rotation[2] = 30;
        StateLineInputs in;
        in.hideHorizontal = true;
        in.flatterThanDeg = 20;
        in.colourByHeight = true;
        app->cloudList.pendingStateLines[kPath] = cloudStateLine(placed, in);
    }
};

void BM_ProjectCloudLandsMovedFilteredAndColoured(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto landing = std::make_unique<Landing>();
        landing->waitLine();
        auto cloud = std::make_shared<LoadedOctree>(faceCube());
        state.ResumeTiming();
        landing->app->cloudList.addLoadedCloud(cloud, kPath);
        state.PauseTiming();
        if (cloud->flatHidden.size() != (kPoints + 5) / 6 + (kPoints + 4) / 6 || !landing->app->cloudList.cloudColouredByHeight(0))
            state.SkipWithError("the line's filter or colour did not apply");
        landing.reset();
        cloud.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProjectCloudLandsMovedFilteredAndColoured)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SecondPlainCloudLandsInTheFirstCloudsFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto landing = std::make_unique<Landing>();
        auto first = std::make_shared<LoadedOctree>(faceCube());
        first->cloudMin[0] = 0;
        landing->app->cloudList.addLoadedCloud(first, "/bench/first.las");
        auto cloud = std::make_shared<LoadedOctree>(faceCube());
        state.ResumeTiming();
        landing->app->cloudList.addLoadedCloud(cloud, kPath);
        state.PauseTiming();
        landing.reset();
        cloud.reset();
        first.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SecondPlainCloudLandsInTheFirstCloudsFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The three loops alone, each on a fresh copy of the cloud.
template <class Step>
void timeStep(benchmark::State& state, Step step)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto cloud = std::make_unique<LoadedOctree>(faceCube());
        cloud->hideFlat = true;
        state.ResumeTiming();
        step(*cloud);
        state.PauseTiming();
        cloud.reset();
        state.ResumeTiming();
    }
}

void BM_BakeATurnAndMove(benchmark::State& state)
{
    PoseMatrix change = kIdentityPose;
    change[0] = change[5] = 0.8660254037844387, change[1] = 0.5, change[4] = -0.5;
    change[12] = 3, change[14] = 7;
    timeStep(state, [&](LoadedOctree& c) { bakeCloudChange(c, change); });
}
BENCHMARK(BM_BakeATurnAndMove)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HideTheFlatPoints(benchmark::State& state)
{
    timeStep(state, [](LoadedOctree& c) { hideHorizontalPoints(c); });
}
BENCHMARK(BM_HideTheFlatPoints)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ColourByHeight(benchmark::State& state)
{
    std::array<std::uint8_t, 768> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = std::uint8_t(i / 3);
    timeStep(state, [&](LoadedOctree& c) { colourByHeight(c, table, 300, 400); });
}
BENCHMARK(BM_ColourByHeight)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
