// Residual colouring of two linked clouds of 5 million points each (two scans of a room, 6 mm apart), from the
// start to the painted clouds, with the run's peak memory beyond the clouds; beside it CloudCompare's
// cloud-to-cloud distances (-C2C_DIST -MAX_DIST 2r) of the same two clouds both ways, timed as a process from
// binary PLY files (its reading included, as printed), when CloudCompare is installed.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "app/registration/rooms.h"
#include "bench_memory.h"
#include "platform/paths.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace zelt;
namespace fs = std::filesystem;

constexpr double kSpacing = 0.0071;  // about 5 M points on the room's faces

using bench::peakResidentBytes;
using bench::residentBytes;
using bench::resetPeakResident;
using test::cloudOf;

void writeBinaryPly(const fs::path& path, const LoadedOctree& c)
{
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << c.points.size()
        << "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    for (const OctPoint& p : c.points) {
        const float xyz[3] = {p.x, p.y, p.z};
        out.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
    }
}

void BM_ResidualColourTwoFiveMillionPointClouds(benchmark::State& state)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    auto app = std::make_unique<App>();
    app->cloudList.addLoadedCloud(cloudOf(test::sampleBoxes(
                                      {{{-5, -3, 0}, {5, 4, 3}}, {{2, 2.5, 0}, {4.5, 4, 2}, 0x3F & ~0x20}, {{-3, -1, 0}, {-2.6, -0.6, 3}, 0x0F}},
                                      kSpacing, 1)),
                                  "/job/a.las");
    app->cloudList.addLoadedCloud(
        cloudOf(test::moved(test::sampleBoxes({{{-5, -3, 0}, {5, 4, 3}}, {{2, 2.5, 0}, {4.5, 4, 2}, 0x3F & ~0x20}, {{-3, -1, 0}, {-2.6, -0.6, 3}, 0x0F}},
                                              kSpacing, 2),
                            test::yawAndShift(0.1, 0.006, -0.004))),
        "/job/b.las");
    CloudList& list = app->cloudList;
    list.cloudLinks = {{list.clouds[0].id, list.clouds[1].id}};
    RegistrationPart& reg = app->registrationPart;
    reg.fullColourAt = 0.02f;
    const std::size_t points = list.clouds[0].octree->points.size() + list.clouds[1].octree->points.size();
    std::size_t peakBeyond = 0;
    for (auto _ : state) {
        const std::size_t before = residentBytes();
        resetPeakResident();
        reg.startResidualColour();
        while (!reg.residualJob.done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        reg.pumpResidualColour();
        peakBeyond = std::max(peakBeyond, peakResidentBytes() - std::min(peakResidentBytes(), before));
        state.PauseTiming();
        reg.restoreAllCloudColours();
        state.ResumeTiming();
    }
    state.counters["points"] = double(points);
    state.counters["peak_MiB_beyond_the_clouds"] = double(peakBeyond) / (1 << 20);
    state.counters["peak_bytes_a_point"] = double(peakBeyond) / double(points);

    // CloudCompare on the same clouds, both ways, at the same reach (2 x the Full colour at).
    if (fs::exists("/usr/bin/CloudCompare")) {
        writeBinaryPly(dir / "a.ply", *list.clouds[0].octree);
        writeBinaryPly(dir / "b.ply", *list.clouds[1].octree);
        double seconds = 0;
        for (const auto& [compared, reference] : {std::pair{"a.ply", "b.ply"}, std::pair{"b.ply", "a.ply"}}) {
            std::string output;
            const auto start = std::chrono::steady_clock::now();
            test::runTool({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "/usr/bin/CloudCompare", "-SILENT", "-NO_TIMESTAMP",
                           "-AUTO_SAVE", "OFF", "-O", (dir / compared).string(), "-O", (dir / reference).string(), "-C2C_DIST",
                           "-MAX_DIST", "0.04"},
                          output, 600000);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["cloudcompare_s_both_ways"] = seconds;
    }
    app.reset();
    platform::overrideSettingsDir({});
}
BENCHMARK(BM_ResidualColourTwoFiveMillionPointClouds)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
