// The guided registration's answer to a connection the user makes while the pair on show is still being
// searched: the frame that sees the new link cancels the search and joins its worker on the UI thread before it
// shows the connection. The first twelve stations of the generated scan job (its rooms and doorways, then
// outside stations; 200,000 points each, each in its scanner's own frame), a run started by the clock: the
// first pair's block search runs, and the look-ahead on the next pair beside it, when the user links the two on
// show after 0.02 to 5 s. The figure is that frame's guided step, the join included ("worst_s" the
// slowest of the iterations; "search_over_first" counts the iterations whose search had ended before the link,
// where nothing is joined). The second benchmark is the first pair's search left to finish.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/guided/guided.h"
#include "app/registration/part.h"
#include "platform/paths.h"
#include "scan_job_clouds.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace zelt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kStations = 12;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct TwelveScans {
    test::TempDir dir;
    std::unique_ptr<App> app;
    bool ready = false;
    TwelveScans()
    {
        platform::overrideSettingsDir(dir.path());
        ScanJobParams params;
        params.outputFrame = 1;  // scanner-local: nothing placed yet
        params.writeReference = false;
        params.writeObj = false;
        const std::vector<fs::path> files = bench::writeJobStations(dir / "job", params, kStations);
        if (files.size() < kStations) return;
        app = std::make_unique<App>();
        for (const fs::path& f : files) {
            std::ofstream(f.string() + ".station.txt") << "0 0 0\n";  // the scanner at its frame's origin
            app->cloudList.addLoadedCloud(test::lasLoadedCloud(f, test::LasCloudColours::grey), f.string());
        }
        for (CloudSlot& s : app->cloudList.clouds) s.locked = false;
        ready = true;
    }
    ~TwelveScans()
    {
        app.reset();
        platform::overrideSettingsDir({});
    }
    GuidedRegistrationPart& guided() { return app->guided; }
    GuidedAlignment& jobs() { return app->registrationPart.guided; }
    // Ends the run and waits for both jobs to stop, with their links taken away, so the next run starts afresh.
    void endRun()
    {
        guided().endGuided(false);
        jobs().abandon(jobs().guidedJob);
        jobs().abandon(jobs().lookAheadJob);
        guided().guidedPump();
        app->cloudList.cloudLinks.clear();
    }
};

TwelveScans& job()
{
    static TwelveScans scans;
    return scans;
}

void BM_GuidedJoinAfterTheUsersConnection(benchmark::State& state)
{
    TwelveScans& j = job();
    if (!j.ready) {
        state.SkipWithError("the scan job has fewer stations than needed");
        return;
    }
    const double searchingFor = double(state.range(0)) / 1000;
    double worst = 0;
    int finishedFirst = 0;
    for (auto _ : state) {
        j.guided().startGuided(0, 0);
        GuidedAlignJob& search = j.jobs().guidedJob;
        const Clock::time_point started = Clock::now();
        while (search.running.load() && secondsSince(started) < searchingFor) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!search.running.load()) ++finishedFirst;  // the search was over before the user linked the two
        const GuidedState& s = j.guided().state;
        j.app->cloudList.cloudLinks.push_back(CloudLink{s.pairCloudA, s.pairCloudB});
        const Clock::time_point frame = Clock::now();
        j.guided().guidedPump();
        const double seconds = secondsSince(frame);
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        if (search.running.load()) state.SkipWithError("the search still runs after the frame");
        if (s.message.find(" are connected by you. ") == std::string::npos) state.SkipWithError("the frame did not show the connection");
        j.endRun();
    }
    state.counters["worst_s"] = worst;
    state.counters["search_over_first"] = finishedFirst;
}
BENCHMARK(BM_GuidedJoinAfterTheUsersConnection)
    ->Arg(20)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The first pair's search left to finish: the time the join above cuts short.
void BM_GuidedFirstPairSearchUncancelled(benchmark::State& state)
{
    TwelveScans& j = job();
    if (!j.ready) {
        state.SkipWithError("the scan job has fewer stations than needed");
        return;
    }
    for (auto _ : state) {
        j.guided().startGuided(0, 0);
        GuidedAlignJob& search = j.jobs().guidedJob;
        const Clock::time_point started = Clock::now();
        while (search.running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.SetIterationTime(secondsSince(started));
        j.endRun();
    }
}
BENCHMARK(BM_GuidedFirstPairSearchUncancelled)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
