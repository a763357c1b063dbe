// Moving a full-detail region in place between two neighbouring boxes of a 1.5 M point cloud loaded as an
// overview of one million: reading the new nodes from disk, against taking them from the neighbour read-ahead
// made while the cloud was idle. The time is from the request to the landed move.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "cloud/cloud_loader.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace zelt;

// Both benchmarks share this setup. The constructor returns at the first step that fails and
// leaves ok false, so a caller must check ok before it touches app, which may still be null.
struct RegionScene {
    test::TempDir dir;
    std::unique_ptr<App> app;
    LoadRegion a, b;
    bool ok = false;

    RegionScene()
    {
        // Set before the App is made, so it starts on the temporary settings folder and not the
        // user's own.
        platform::overrideSettingsDir(dir.path());
        const auto las = dir / "cube.las";
        std::string error;
        OctreeBuildOptions options;
        options.maxPointsPerNode = 5000;
        options.gridResolution = 16;
        if (!test::writeCubeLas(las, 1500000, &error) ||
            !buildOctree(utf8Of(las), utf8Of(octreePathFor(las)), &options, nullptr, &error))
            return;
        app = std::make_unique<App>();
        // A fixed 16 GiB answer keeps the load from depending on the memory free on the machine.
        app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        // One million is below the cloud's 1.5 million points, so it loads as an overview and a
        // region has detail to add.
        app->cloudList.loadBudgetMillions = 1;
        app->cloudList.queuedOpens = {utf8Of(las)};
        app->cloudList.startQueuedOpen();
        if (!waitFor([&] { return app->loader.done.load(); })) return;
        app->cloudList.landLoadedCloud();
        app->cloudList.selectCloud(0);
        // The boxes span x 10 to 30 and 40 to 60 with the same y and z, so they do not overlap.
        a = box(10), b = box(40);
        std::string text;
        // This first region arrives through the loader and lands like a cloud; the later moves in
        // moveTo go through fullDetail.move instead.
        if (!app->fullDetail.moveOrReloadRegion(0, a, &text) || !waitFor([&] { return app->loader.done.load(); })) return;
        app->cloudList.landLoadedCloud();
        app->fullDetail.regionLoadPump();
        ok = app->cloudList.clouds[0].octree->region.active;
    }
    ~RegionScene()
    {
        // The App goes first, while its settings folder is still in force.
        app.reset();
        platform::overrideSettingsDir({});
    }
    static LoadRegion box(float x)
    {
        LoadRegion r;
        r.active = true;
        r.min[0] = x, r.min[1] = 10, r.min[2] = -1;
        r.max[0] = x + 20, r.max[1] = 30, r.max[2] = 200;
        return r;
    }
    static bool waitFor(const std::function<bool()>& done)
    {
        // Gives up after 20000 sleeps of 500 µs, at least 10 s. The last call counts work that
        // finished during the final sleep.
        for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
        return done();
    }
    // One move to the other box, from the request to its landing.
    bool moveTo(const LoadRegion& target)
    {
        std::string text;
        if (!app->fullDetail.moveOrReloadRegion(0, target, &text)) return false;
        // The poll's sleep is part of the measured time, so a move reads up to about one sleep too
        // long.
        if (!waitFor([&] { return app->fullDetail.move.ready.load(); })) return false;
        app->fullDetail.regionMovePump();
        return sameRegion(app->cloudList.clouds[0].octree->region, target);
    }
};

RegionScene& scene()
{
    // Built on the first call and kept, so the region stays where the previous run left it.
    static RegionScene s;
    return s;
}

void BM_RegionMoveReading(benchmark::State& state)
{
    RegionScene& s = scene();
    if (!s.ok) return state.SkipWithError("the cloud did not load with a region");
    s.app->fullDetail.regionLists.clear();
    bool toB = true;
    for (auto _ : state) {
        if (!s.moveTo(toB ? s.b : s.a)) return state.SkipWithError("the move did not land");
        toB = !toB;
    }
}
// Wall time, because this thread sleeps while the move is prepared and its CPU time would miss
// that.
BENCHMARK(BM_RegionMoveReading)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RegionMovePrefetched(benchmark::State& state)
{
    RegionScene& s = scene();
    if (!s.ok) return state.SkipWithError("the cloud did not load with a region");
    // With both boxes listed, the one the region is not in is there to be read ahead.
    s.app->fullDetail.regionLists[s.app->cloudList.clouds[0].id] = {{s.a, 0}, {s.b, 0}};
    // Starts with the box the region is not in, since an earlier run may have ended in either.
    bool toB = !sameRegion(s.app->cloudList.clouds[0].octree->region, s.b);
    for (auto _ : state) {
        // The read-ahead runs while the cloud is idle, between moves: not part of the move.
        state.PauseTiming();
        s.app->fullDetail.regionPump();
        auto job = s.app->fullDetail.regionPrefetch;
        if (!job || !RegionScene::waitFor([&] { return !job->running.load(); })) return state.SkipWithError("no read-ahead");
        state.ResumeTiming();
        if (!s.moveTo(toB ? s.b : s.a)) return state.SkipWithError("the move did not land");
        // Without this check a move that read from disk would be timed as a prefetched one.
        if (!s.app->fullDetail.move.fromPrefetch) return state.SkipWithError("the move read its nodes itself");
        toB = !toB;
    }
}
BENCHMARK(BM_RegionMovePrefetched)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
